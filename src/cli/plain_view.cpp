// One line per stage change and one per finished input, for pipes and logs.
// A failure's line goes to standard error; the rest to standard output.

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "cli/batch_view.hpp"
#include "cli/human_text.hpp"
#include "cli/outcome_text.hpp"

namespace orvane::cli {

namespace {

// The stage every successful conversion ends with: its input's own line
// ("done → …") follows at once and says it.
constexpr std::string_view kLastStage = "Done";

class PlainView : public BatchView {
public:
    explicit PlainView(Detail detail) : detail_(detail) {}

    void planned(const PlannedInput& input) override {
        std::lock_guard guard(lock_);
        tell_notes(input, detail_);
    }

    void started(const PlannedInput&) override {}

    void progress(const PlannedInput& input, std::string_view stage, double) override {
        if (detail_ == Detail::quiet || stage == kLastStage) return;
        std::lock_guard guard(lock_);
        std::string& last = stages_[input.id];
        if (last == stage) return;
        last = stage;
        line(input.name + ": " + std::string(stage));
    }

    void finished(const PlannedInput& input, const JobOutcome& outcome) override {
        std::lock_guard guard(lock_);
        if (outcome.status == JobStatus::failed) {
            tell_failure(input, outcome, detail_);
        } else if (detail_ != Detail::quiet) {
            line(input.name + ": " + outcome_text(outcome));
        }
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

    Detail detail_;
    std::mutex lock_;
    std::map<std::string, std::string> stages_;
};

}  // namespace

std::unique_ptr<BatchView> make_plain_view(Detail detail) { return std::make_unique<PlainView>(detail); }

}  // namespace orvane::cli
