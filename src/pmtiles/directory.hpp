#pragma once
// The directories of a PMTiles v3 archive: entries sorted by tile ID, stored
// column by column as varints (the count, the ID deltas, the run lengths, the
// lengths, then the offsets, 0 meaning "right after the previous entry" and
// any other value the offset plus one). An entry with a run length of 0
// points at a leaf directory instead of tile data.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::pmtiles {

struct Entry {
    std::uint64_t tile_id = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t run_length = 0;
    bool operator==(const Entry&) const = default;
};

// Appends `value` as a varint (7 bits a byte, the lowest first).
void put_varint(std::string& out, std::uint64_t value);

// The uncompressed bytes of a directory of `entries` (sorted by tile ID).
std::string encode_directory(const std::vector<Entry>& entries);

// The entries of uncompressed directory bytes; fails with a sentence on
// bytes that end early, overflow, go down in tile ID or carry bytes after
// the last column.
std::expected<std::vector<Entry>, std::string> decode_directory(std::string_view bytes);

}  // namespace orvane::pmtiles
