#include "cli/outcome_text.hpp"

#include <algorithm>

#include "cli/diagnostics.hpp"
#include "cli/human_text.hpp"

namespace orvane::cli {

std::string outcome_text(const JobOutcome& outcome) {
    switch (outcome.status) {
        case JobStatus::done:
            return "done \u2192 " + outcome.output + " (" + human_bytes(outcome.bytes) + " in " +
                   human_duration(outcome.seconds) + ")" +
                   (outcome.message.empty() ? "" : ". " + outcome.message);
        case JobStatus::ready: return "ready: " + outcome.message;
        case JobStatus::cancelled: return "cancelled";
        case JobStatus::failed: return "failed: " + outcome.message;
    }
    return {};
}

std::string count_text(const std::vector<JobOutcome>& outcomes) {
    auto count = [&](JobStatus status) {
        return std::ranges::count(outcomes, status, &JobOutcome::status);
    };
    std::string text = std::to_string(count(JobStatus::done)) + " converted";
    if (auto n = count(JobStatus::ready)) text += ", " + std::to_string(n) + " ready";
    if (auto n = count(JobStatus::failed)) text += ", " + std::to_string(n) + " failed";
    if (auto n = count(JobStatus::cancelled)) text += ", " + std::to_string(n) + " cancelled";
    return text;
}


void tell_failure(const PlannedInput& input, const JobOutcome& outcome, Detail detail) {
    tell(input.input + ": " + outcome.message);
    if (detail != Detail::verbose || outcome.detail.empty() || outcome.detail == outcome.message) return;
    tell(input.input + ": in the engine's words: " + outcome.detail);
}

void tell_notes(const PlannedInput& input, Detail detail) {
    if (detail == Detail::quiet) return;
    for (const std::string& note : input.notes) tell(input.input + ": note: " + note);
}

}  // namespace orvane::cli
