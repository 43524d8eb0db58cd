#pragma once
// Tile IDs of PMTiles v3: every tile of the lower zoom levels counted first,
// then the tiles of the level along the Hilbert curve. Rows count from the
// north edge (XYZ).

#include <cstdint>
#include <optional>

namespace orvane::pmtiles {

// The highest zoom level whose tile IDs fit in 64 bits.
inline constexpr int kMaxZoom = 31;

struct TileXyz {
    int z = 0;
    std::uint32_t x = 0, y = 0;
    bool operator==(const TileXyz&) const = default;
};

// Nothing for a zoom above kMaxZoom or a column or row outside the level.
std::optional<std::uint64_t> tile_id(int z, std::uint32_t x, std::uint32_t y);

// The tile a valid ID stands for; nothing past the last tile of kMaxZoom.
std::optional<TileXyz> tile_of(std::uint64_t id);

// The ID of the first tile of level `z` (the number of tiles above it).
std::uint64_t first_id_of_zoom(int z);

}  // namespace orvane::pmtiles
