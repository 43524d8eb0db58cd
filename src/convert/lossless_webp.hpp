#pragma once
// A PNG tile re-encoded as a lossless WebP image: the same pixels, red,
// green, blue and alpha, including the colour under fully transparent ones.

#include <expected>
#include <string>
#include <string_view>

namespace orvane {

// The WebP file, or libpng's or libwebp's reason why not.
std::expected<std::string, std::string> png_to_lossless_webp(std::string_view png);

}  // namespace orvane
