#pragma once
// The built interface stored inside the executable: one Brotli-compressed
// entry per file, keyed by its path below the page's root ("/index.html",
// "/assets/..."). The table itself is generated at build time.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orvane::config {

struct EmbeddedAsset {
    std::string_view path;
    std::span<const unsigned char> compressed;
    std::size_t size = 0;  // decompressed
};

// Every embedded file, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// nullptr when no file has this path.
const EmbeddedAsset* find_embedded_asset(std::string_view path);

// The file's bytes; fails only on a damaged table.
std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

// The 32x32 RGBA window icon as PNG bytes.
std::span<const unsigned char> window_icon_png();

}  // namespace orvane::config
