#pragma once
// The words for a finished input, shared by the plain and terminal views.

#include <string>
#include <vector>

#include "cli/batch_plan.hpp"

namespace orvane::cli {

// How much a view says: quiet only failures and the count, verbose the
// engine's own text of each failure as well.
enum class Detail { quiet, normal, verbose };

// "done → /out/a.pmtiles (1.2 MB in 3.4 s)", "failed: …", "ready: …", "cancelled".
std::string outcome_text(const JobOutcome& outcome);

// "3 converted, 1 ready, 2 failed"
std::string count_text(const std::vector<JobOutcome>& outcomes);

// Standard error's lines for an input that failed: "orvane-tiles: INPUT:
// sentence", and when verbose the engine's text where it says more.
void tell_failure(const PlannedInput& input, const JobOutcome& outcome, Detail detail);

// Standard error's lines for the input's notes (none when quiet).
void tell_notes(const PlannedInput& input, Detail detail);

}  // namespace orvane::cli
