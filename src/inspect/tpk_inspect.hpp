#pragma once
// Esri .tpk inspection: the package is accepted when its configuration reads
// and it holds tile bundles; its cache levels give the zoom range.

#include <cstdint>
#include <expected>
#include <string>

#include "inspect/inspect_result.hpp"
#include "tile_packages/scheme.hpp"

namespace orvane {

// Lowest and highest cache level of an accepted package.
using TpkLevels = tile_packages::LevelRange;

// Checks the package and reads its levels, or says why it cannot be used.
std::expected<TpkLevels, std::string> read_tpk_levels(const std::string& path);

InspectResult tpk_result(const std::expected<TpkLevels, std::string>& levels,
                         std::uint64_t size_bytes);

InspectResult inspect_tpk(const std::string& path, std::uint64_t size_bytes);

}  // namespace orvane
