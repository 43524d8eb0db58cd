#pragma once
// The zoom levels an MBTiles file holds, and the levels of them a request's
// range keeps: levels outside the range are left out, none is ever made up.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/tile_grid.hpp"

namespace orvane {

// The lowest and highest zoom level of the file's tiles.
std::expected<ZoomSpan, std::string> mbtiles_zoom_levels(const std::filesystem::path& mbtiles);

// The levels of `levels` inside the requested range (an end not given is the
// file's own), or a sentence when the range holds none of them.
std::expected<ZoomSpan, std::string> kept_levels(const ZoomSpan& levels, std::optional<int> min_zoom,
                                                 std::optional<int> max_zoom);

}  // namespace orvane
