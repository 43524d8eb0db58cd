// JSON lines for programs: every progress event as the window receives it,
// and one object per input with its id and path, failures included.

#include <nlohmann/json.hpp>

#include "cli/batch_view.hpp"
#include "cli/stdout_events.hpp"

namespace orvane::cli {

namespace {

using Json = nlohmann::ordered_json;

const char* status_word(JobStatus status) {
    switch (status) {
        case JobStatus::done: return "done";
        case JobStatus::ready: return "ready";
        case JobStatus::cancelled: return "cancelled";
        case JobStatus::failed: return "failed";
    }
    return "failed";
}

class JsonView : public BatchView {
public:
    explicit JsonView(Detail detail) : detail_(detail) {}

    void planned(const PlannedInput&) override {}
    void started(const PlannedInput&) override {}

    // Quiet: only the objects of the inputs.
    void progress(const PlannedInput& input, std::string_view stage, double fraction) override {
        if (detail_ == Detail::quiet) return;
        out_.print_line(Json{{"id", input.id}, {"fraction", fraction}, {"stage", stage}});
    }

    void finished(const PlannedInput& input, const JobOutcome& outcome) override {
        Json line{{"id", input.id}, {"inputPath", input.input}, {"status", status_word(outcome.status)}};
        if (outcome.status == JobStatus::done) {
            line["outputPath"] = outcome.output;
            line["outputBytes"] = outcome.bytes;
            line["seconds"] = outcome.seconds;
            if (!outcome.message.empty()) line["note"] = outcome.message;
        } else if (outcome.status == JobStatus::ready) {
            line["message"] = outcome.message;
        } else {
            line["error"] = outcome.status == JobStatus::cancelled ? "cancelled" : outcome.message;
            if (!outcome.detail.empty()) line["detail"] = outcome.detail;
        }
        if (!input.notes.empty()) line["notes"] = input.notes;
        out_.print_line(line);
    }

    void summary(const std::vector<const PlannedInput*>&, const std::vector<JobOutcome>&) override {}

private:
    Detail detail_;
    StdoutEvents out_;
};

}  // namespace

std::unique_ptr<BatchView> make_json_view(Detail detail) { return std::make_unique<JsonView>(detail); }

}  // namespace orvane::cli
