#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::tile_packages {

// A block of tiles at one zoom level, rows counted from the north edge.
struct TileExtent {
    std::uint32_t min_col = 0;
    std::uint32_t min_row = 0;
    std::uint32_t max_col = 0;
    std::uint32_t max_row = 0;
};

// "west,south,east,north" in degrees with six decimals for the tiles of
// `extent` at `zoom`; the whole Web Mercator world without an extent.
std::string bounds_wgs84(const std::optional<TileExtent>& extent, std::uint32_t zoom);

}  // namespace orvane::tile_packages
