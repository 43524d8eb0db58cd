#pragma once
// The 127-byte header that starts every PMTiles v3 archive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::pmtiles {

inline constexpr std::size_t kHeaderSize = 127;
// The header and the root directory lie within the first 16 KiB.
inline constexpr std::size_t kRootLimit = 16384;

enum Compression : std::uint8_t { unknown_compression = 0, no_compression = 1, gzip_compression = 2 };
enum TileType : std::uint8_t { unknown_type = 0, mvt = 1, png = 2, jpeg = 3, webp = 4, avif = 5 };

struct Header {
    std::uint64_t root_offset = 0, root_length = 0;
    std::uint64_t metadata_offset = 0, metadata_length = 0;
    std::uint64_t leaves_offset = 0, leaves_length = 0;
    std::uint64_t data_offset = 0, data_length = 0;
    std::uint64_t addressed_tiles = 0, tile_entries = 0, tile_contents = 0;
    bool clustered = true;
    std::uint8_t internal_compression = gzip_compression;
    std::uint8_t tile_compression = no_compression;
    std::uint8_t tile_type = unknown_type;
    std::uint8_t min_zoom = 0, max_zoom = 0;
    // Degrees times 10^7.
    std::int32_t min_lon = 0, min_lat = 0, max_lon = 0, max_lat = 0;
    std::uint8_t centre_zoom = 0;
    std::int32_t centre_lon = 0, centre_lat = 0;
    bool operator==(const Header&) const = default;
};

std::string encode_header(const Header& h);

// Nothing when the bytes are not the header of a version 3 archive.
std::optional<Header> decode_header(std::string_view bytes);

}  // namespace orvane::pmtiles
