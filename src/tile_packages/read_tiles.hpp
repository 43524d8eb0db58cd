#pragma once
// Reads every tile of a loaded package, bundle by bundle, into a TileSink:
// each tile at the web zoom its level stands for, its bytes unchanged. A
// tile whose bytes are no PNG, JPEG or WebP image is left out and counted.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "tile_packages/bounds_wgs84.hpp"
#include "tile_packages/load_package.hpp"
#include "tile_packages/tile_sink.hpp"

namespace orvane::tile_packages {

struct ReadReport {
    std::uint64_t tiles = 0;    // handed to the sink
    std::uint64_t damaged = 0;  // left out: not an image
    std::uint64_t png = 0;
    std::uint64_t jpeg = 0;
    std::uint64_t webp = 0;
    // Two bundle entries (two layer folders, a name stored twice, or two
    // levels of one zoom) covered the same tiles; the later one's stay.
    bool overlapping = false;
    std::optional<TileExtent> extent;  // of the tiles at the highest zoom
    std::optional<std::uint32_t> lowest_zoom;  // that holds a tile
};

// `progress` gets (bundles done, bundles) after each bundle read;
// `cancelled` is asked before each bundle and between pieces of one.
std::expected<ReadReport, std::string> read_tiles(
    const Package& package, TileSink& sink,
    const std::function<void(std::size_t done, std::size_t total)>& progress,
    const std::function<bool()>& cancelled);

// The image type most tiles have ("png" for none); "png" when tied with
// another, then "jpg".
const char* majority_format(const ReadReport& report);

// Whether the tiles are of more than one image type.
bool mixed_types(const ReadReport& report);

}  // namespace orvane::tile_packages
