#pragma once
// The raster pyramid's parts on their way into the PMTiles archive: each
// part, the MBTiles file of one engine run, is read as soon as that run is
// complete and its tiles go to the writer (rows flipped to count from the
// north). PNG parts can be handed over as lossless WebP tiles instead.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/tile_grid.hpp"
#include "pmtiles/writer.hpp"

namespace orvane {

struct FeedOptions {
    std::string shown;                 // the user's file, as messages name it
    bool lossless_webp = false;        // the parts hold PNG tiles, the archive lossless WebP
    std::function<bool()> cancelled;
};

// Adds every tile of `part` to `writer`. The tiles `part` holds at `zoom`
// (their smallest covering range), or nothing when it holds none there.
// Fails with one sentence about the user's file, or "cancelled".
std::expected<std::optional<TileRange>, std::string> feed_part(const std::filesystem::path& part, int zoom,
                                                              pmtiles::Writer& writer, const FeedOptions& options);

// The metadata rows of `part` by name.
std::expected<std::map<std::string, std::string>, std::string> part_metadata(const std::filesystem::path& part,
                                                                             const std::string& shown);

// The rows the whole pyramid sets over a part's own: "bounds" (degrees),
// "minzoom" and "maxzoom".
void set_pyramid_rows(std::map<std::string, std::string>& rows, const MercatorBox& extent, int min_zoom,
                      int max_zoom);

// The smallest range holding both (of one zoom level).
TileRange range_union(const TileRange& a, const TileRange& b);

}  // namespace orvane
