#pragma once
// Esri .tpk and .tpkx inspection: the package is accepted when its tiling
// scheme reads and passes validation and it holds tile bundles; its levels'
// web zooms give the zoom range, its bundle indexes the tiles of each zoom.

#include <cstdint>
#include <expected>
#include <string>

#include "inspect/inspect_result.hpp"
#include "tile_packages/scheme.hpp"

namespace orvane {

// Lowest and highest web zoom of an accepted package.
using TpkLevels = tile_packages::LevelRange;

// `kind` is "tpk" or "tpkx".
InspectResult tpk_result(const std::expected<TpkLevels, std::string>& levels,
                         std::uint64_t size_bytes, const std::string& kind = "tpk");

// The package's result with the tiles of each zoom; `kind` as for tpk_result.
InspectResult inspect_package(const std::string& path, std::uint64_t size_bytes, const std::string& kind);

InspectResult inspect_tpk(const std::string& path, std::uint64_t size_bytes);

}  // namespace orvane
