#pragma once
// Gathers the MBTiles files that separate engine runs wrote, each holding
// different tiles of one pyramid, into one MBTiles file, and records the
// pyramid's extent and zoom range in its metadata.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/tile_grid.hpp"

namespace orvane {

// Copies every tile of `parts` into `target`, creating it (with the
// metadata of the first part) when it does not exist yet. A tile that two
// parts both hold is an error.
std::expected<void, std::string> merge_mbtiles(const std::filesystem::path& target,
                                               const std::vector<std::filesystem::path>& parts);

// The tiles present at `zoom` (rows counted from the north), or nothing when
// there are none.
std::expected<std::optional<TileRange>, std::string> present_tiles(
    const std::filesystem::path& mbtiles, int zoom);

// Sets "bounds" (degrees), "minzoom" and "maxzoom".
std::expected<void, std::string> set_pyramid_metadata(const std::filesystem::path& mbtiles,
                                                      const MercatorBox& extent, int min_zoom,
                                                      int max_zoom);

}  // namespace orvane
