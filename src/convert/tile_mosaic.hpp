#pragma once
// A virtual raster (GDAL's VRT) of the tiles of one zoom level held in
// several MBTiles files, each covering its own range of tiles: the highest
// level of a pyramid as the overviews read it, without gathering the files
// into one.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/tile_grid.hpp"

namespace orvane {

struct MosaicPart {
    std::filesystem::path file;  // an MBTiles file in the folder of the virtual raster
    TileRange tiles;             // the tiles it holds: their smallest covering range
};

// Writes `vrt`: red, green, blue and alpha of `whole`'s tiles of
// `tile_size` pixels, its first pixel the corner of its first tile; where no
// part holds a tile it is transparent.
std::expected<void, std::string> write_tile_mosaic(const std::filesystem::path& vrt, const TileRange& whole,
                                                   int tile_size, const std::vector<MosaicPart>& parts);

}  // namespace orvane
