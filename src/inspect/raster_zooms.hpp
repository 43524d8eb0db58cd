#pragma once
// The zoom levels a raster's PMTiles pyramid has when no range is asked for:
// the highest where its pixels are neither enlarged nor reduced in Web
// Mercator, the lowest where the whole raster fits in one tile.

#include <nlohmann/json.hpp>
#include <optional>

#include "base/tile_grid.hpp"

namespace orvane {

// From a `gdalinfo -json` document's size and extent in degrees; nothing
// without them, or when the resolution fits no level.
std::optional<ZoomSpan> raster_zooms(const nlohmann::json& gdalinfo);

}  // namespace orvane
