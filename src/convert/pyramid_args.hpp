#pragma once
// The engine arguments of a raster's tile pyramid, shared by the pyramid
// itself and by the sample of its tiles the job card measures: the warp onto
// Web Mercator, where the raster lands on the tile grid, and the MBTiles
// writer's creation options for the card's tile options.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "base/tile_grid.hpp"
#include "convert/raster_tile_options.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

using EngineArgs = std::vector<std::string>;

std::string engine_number(double v);
std::string engine_number(long long v);

// Reprojection to Web Mercator as gdalwarp does it for the whole raster, with
// an alpha band that is transparent wherever the source has no data (outside
// its footprint, its nodata value, its mask or its own alpha). JPEG tiles have
// no transparency: there the area without data is white.
struct WarpChoice {
    std::string resampling = "bilinear";
    bool white_fill = false;
};

EngineArgs warp_to_vrt(const std::string& input, const std::filesystem::path& vrt, const EngineArgs& grid,
                       const std::optional<std::string>& source_crs, const WarpChoice& choice);

// Where the warped raster lies on the grid, whether its values are
// categories or colour table entries (taken, never blended) and whether it
// has a colour table (expanded to colours before the tiles are written).
struct PyramidPlan {
    MercatorGrid grid;
    bool categorical = false;
    bool colour_table = false;
};

std::expected<PyramidPlan, std::string> read_pyramid_plan(const AppHandle& app, const std::filesystem::path& vrt,
                                                          const Envs& env);

// The grid in pixels of `tile_size`-pixel tiles: a 512-pixel tile holds the
// pixels of four 256-pixel tiles of the next level.
MercatorGrid in_tiles_of(const MercatorGrid& g, int tile_size);

MercatorBox grid_box(const MercatorGrid& g);

// The warp's choice for `plan` and `tiles`.
WarpChoice warp_choice(const PyramidPlan& plan, const RasterTileOptions& tiles);

// The warp's grid: exactly the pixels of the tiles of `range`.
EngineArgs tile_grid_args(const TileRange& range, int tile_size);

// gdal_translate's MBTiles output options for `tiles`, named `name`.
EngineArgs mbtiles_creation(const std::string& name, const RasterTileOptions& tiles);

}  // namespace orvane
