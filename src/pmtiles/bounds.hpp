#pragma once
// The area and centre an archive's header gives: the source's own when it
// has them, else the extent of the tiles of the deepest level, and the centre
// always inside the bounds.

#include <array>
#include <cstdint>
#include <optional>

#include "pmtiles/header.hpp"
#include "pmtiles/tile_id.hpp"

namespace orvane::pmtiles {

// The columns and rows one zoom level's tiles span.
struct ZoomExtent {
    std::uint32_t min_x = 0xFFFFFFFF, max_x = 0, min_y = 0xFFFFFFFF, max_y = 0;
    bool empty() const { return min_x > max_x; }
    void add(std::uint32_t x, std::uint32_t y);
    void add(const ZoomExtent& other);
};

using ZoomExtents = std::array<ZoomExtent, kMaxZoom + 1>;

struct Place {
    std::optional<std::array<double, 4>> bounds;  // west, south, east, north in degrees
    std::optional<std::array<double, 3>> centre;  // longitude, latitude, zoom
};

// Fills the zooms, bounds and centre of `h` from the tiles' extents and the
// source's place. Without tiles: zoom 0 and the whole world.
void place_header(Header& h, const ZoomExtents& extents, const Place& place);

}  // namespace orvane::pmtiles
