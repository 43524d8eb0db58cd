#pragma once
// The facts of a root "tileset.json" read from its bytes as they stream by,
// without building the document: a root tileset may be an explicit tree of
// hundreds of megabytes, of which inspection needs the asset's version and
// the root tile's bounding volume and transform. Memory stays within a few
// kilobytes plus one byte per level of nesting, whatever the file holds; the
// reading stops once the root tile and the asset have been read.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "tilesets/read_tileset.hpp"

namespace orvane::tilesets {

// Gives up to `capacity` bytes of the file; 0 at its end.
using ByteSource = std::function<std::expected<std::size_t, std::string>(char* out, std::size_t capacity)>;

struct RootScanOptions {
    // Asked every few thousand values; true ends the scan with "cancelled".
    std::function<bool()> cancelled;
    // Told the "uri" (or the older "url") of every tile's content, in the
    // order they appear.
    std::function<void(std::string_view uri)> content_uri;
};

// "Couldn't read tileset.json: " + the source's error, "tileset.json isn't
// valid JSON: " + the parser's text, or the "no root tile" sentence.
std::expected<TilesetHead, std::string> scan_tileset(const ByteSource& source, const RootScanOptions& options = {});

}  // namespace orvane::tilesets
