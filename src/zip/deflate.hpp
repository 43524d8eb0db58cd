#pragma once
// The deflate and CRC-32 engines behind the writer.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orvane::zip {

// CRC-32 of `bytes` continued from `crc` (0 to start).
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// Raw deflate (no zlib header) of whole data at `level` 1..9. Always the same
// output for the same input and level.
std::expected<std::string, std::string> deflate_whole(std::string_view bytes, int level);

// The most bytes deflate_into can make of `size` input bytes.
std::size_t deflate_bound(std::size_t size, int level);

// deflate_whole into a caller's buffer of `capacity` bytes (at least
// deflate_bound); the number of bytes made.
std::expected<std::size_t, std::string> deflate_into(std::string_view bytes, int level, char* out,
                                                     std::size_t capacity);

}  // namespace orvane::zip
