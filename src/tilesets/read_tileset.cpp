#include "tilesets/read_tileset.hpp"

#include <algorithm>
#include <cstring>

#include "tilesets/root_scan.hpp"

namespace orvane::tilesets {

std::expected<TilesetHead, std::string> read_tileset(std::string_view bytes) {
    const ByteSource source = [&](char* out, std::size_t capacity) -> std::expected<std::size_t, std::string> {
        const std::size_t n = std::min(capacity, bytes.size());
        std::memcpy(out, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    };
    return scan_tileset(source);
}

}  // namespace orvane::tilesets
