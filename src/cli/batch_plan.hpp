#pragma once
// What a batch does with each input path: inspect it exactly as the window
// does, then either make a conversion request from what inspection found or
// settle it at once (ready as it is, rejected, missing, or not offering the
// asked-for format).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "cli/options.hpp"
#include "convert/request.hpp"

namespace orvane::cli {

enum class JobStatus { done, ready, failed, cancelled };

struct JobOutcome {
    JobStatus status = JobStatus::failed;
    std::string output;      // the written file, when done
    std::uint64_t bytes = 0;
    std::string message;     // why it failed or was not converted; when done, its note
    double seconds = 0;
    std::string detail;      // the engine's own text behind a failure, when there is one
};

struct PlannedInput {
    std::string id;                         // "1", "2", ... in argument order
    std::string input;                      // the path as given
    std::string name;                       // its file name, for people
    std::optional<ConvertRequest> request;  // set when it is to be converted
    JobOutcome settled;                     // the outcome when it is not
    std::vector<std::string> notes;         // what the user should know before it runs
};

// Inputs not yet inspected once `stopped` answers true are settled as cancelled.
std::vector<PlannedInput> plan_batch(const AppHandle& app, const BatchCommand& command,
                                     const std::function<bool()>& stopped);

// Labels as the job cards show them: "GeoTIFF", "PMTiles", ...
std::string kind_label(const std::string& kind);
std::string format_label(const std::string& format);

}  // namespace orvane::cli
