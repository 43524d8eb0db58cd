#pragma once
// The records of a .3tz index: the MD5 digest of an entry's stored name and
// the offset of its local header, 24 bytes each.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::tilesets {

struct IndexRecord {
    std::array<std::uint8_t, 16> digest{};
    std::uint64_t offset = 0;
};

inline constexpr std::size_t kIndexRecordSize = 24;

IndexRecord make_record(std::string_view stored_name, std::uint64_t local_header_offset);

// Ascending by the digest's bytes 0-7, then 8-15, each read as a
// little-endian unsigned 64-bit number; equal keys keep their order.
void sort_index(std::vector<IndexRecord>& records);

// The records back to back, offsets little-endian.
std::string index_bytes(const std::vector<IndexRecord>& records);

}  // namespace orvane::tilesets
