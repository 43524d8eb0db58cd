#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

struct TilesetHead {
    std::string version;            // "asset"/"version" when a string, else ""
    std::optional<LonLat> location; // from the root's bounding volume
    std::optional<LonLatBounds> footprint;
};

// The facts of a root "tileset.json" that inspection shows, or the sentence
// saying why the bytes are no tileset.
std::expected<TilesetHead, std::string> read_tileset(std::string_view bytes);

}  // namespace orvane::tilesets
