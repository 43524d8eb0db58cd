// One line per stage change and per finished input, for pipes and logs.

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "cli/batch_view.hpp"
#include "cli/human_text.hpp"
#include "cli/outcome_text.hpp"

namespace orvane::cli {

namespace {

class PlainView : public BatchView {
public:
    PlainView() = default;

    void started(const PlannedInput&) override {}

    void progress(const PlannedInput& input, std::string_view stage, double) override {
        std::lock_guard guard(lock_);
        std::string& last = stages_[input.id];
        if (last == stage) return;
        last = stage;
        line(input.name + ": " + std::string(stage));
    }

    void finished(const PlannedInput& input, const JobOutcome& outcome) override {
        std::lock_guard guard(lock_);
        line(input.name + ": " + outcome_text(outcome));
    }

    void summary(const std::vector<const PlannedInput*>&,
                 const std::vector<JobOutcome>& outcomes) override {
        std::lock_guard guard(lock_);
        line(count_text(outcomes));
    }

private:
    void line(const std::string& text) {
        std::fputs((text + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    std::mutex lock_;
    std::map<std::string, std::string> stages_;
};

}  // namespace

std::unique_ptr<BatchView> make_plain_view() { return std::make_unique<PlainView>(); }

}  // namespace orvane::cli
