#pragma once
// A .tpk or .tpkx read straight into our PMTiles writer: the package's
// reader hands each tile over as it reads it, levels outside the request's
// range are left out on the way in, and the archive's metadata is what the
// package's MBTiles would have held.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/tile_grid.hpp"
#include "tile_packages/load_package.hpp"

namespace orvane {

struct TpkPacking {
    std::optional<int> min_zoom, max_zoom;   // the request's range
    std::function<void(double)> reading;     // fraction of the bundles read
    std::function<void(double)> writing;     // fraction of the archive written
    std::function<bool()> cancelled;
};

// The levels of `package` a range keeps when it leaves any of them out,
// nothing when it keeps them all; a sentence when it keeps none.
std::expected<std::optional<ZoomSpan>, std::string> package_narrowing(const tile_packages::Package& package,
                                                                      std::optional<int> min_zoom,
                                                                      std::optional<int> max_zoom);

// Writes `target` (complete and synced, or not at all), the runs of tile
// data in `work`; answers the reader's note ("" when it has nothing to say).
std::expected<std::string, std::string> tpk_to_pmtiles(const std::string& input, const std::filesystem::path& target,
                                                       const std::filesystem::path& work, const TpkPacking& packing);

}  // namespace orvane
