#pragma once
// What kind of image a tile's bytes are, by their signature alone.

#include <optional>

#include "tile_packages/bundle_tiles.hpp"

namespace orvane::tile_packages {

enum class ImageType { png, jpeg, webp };

// PNG (the 8-byte signature), JPEG (FF D8 FF) or WebP ("RIFF", a size,
// "WEBP"); nothing for any other bytes.
std::optional<ImageType> image_type(Bytes data);

// "png", "jpg" or "webp", as MBTiles names a format.
const char* format_name(ImageType type);

}  // namespace orvane::tile_packages
