#pragma once
// The words for a finished input, shared by the plain and terminal views.

#include <string>
#include <vector>

#include "cli/batch_plan.hpp"

namespace orvane::cli {

// "done → /out/a.pmtiles (1.2 MB in 3.4 s)", "failed: …", "ready: …", "cancelled".
std::string outcome_text(const JobOutcome& outcome);

// "3 converted, 1 ready, 2 failed"
std::string count_text(const std::vector<JobOutcome>& outcomes);

}  // namespace orvane::cli
