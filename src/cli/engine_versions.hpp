#pragma once
// What `orvane-tiles --version` reports: the tool's own version and the
// version of every engine it runs, each asked of the installed engine itself.

#include <string>
#include <vector>

#include "base/app_handle.hpp"

namespace orvane::cli {

struct EngineVersion {
    std::string engine;   // "GDAL", "pmtiles", ...
    std::string version;  // "3.10.3"; empty when it could not be asked
    std::string problem;  // why not: "not found at …" or the engine's text
};

// One entry per engine, in a fixed order.
std::vector<EngineVersion> engine_versions(const AppHandle& app);

}  // namespace orvane::cli
