#pragma once
// An inspection result written for a person at a terminal.

#include <optional>
#include <string>

#include "cli/raster_facts.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane::cli {

// Several lines, the first naming the input, its kind and the verdict; with
// a raster's facts also its size, pixel size and extent, and a .tpkx's levels.
std::string inspect_summary(const std::string& path, const InspectResult& result,
                            const std::optional<RasterFacts>& facts = std::nullopt);

// Whether the summary of this kind shows a raster's facts.
bool has_raster_facts(const std::string& kind);

}  // namespace orvane::cli
