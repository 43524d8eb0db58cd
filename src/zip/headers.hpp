#pragma once
// The records the writer makes: local headers, central records and the end
// records, from one description of an entry.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::zip {

struct WrittenEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t unix_mode = 0;
    bool large = false;  // local header in ZIP64 form
};

// The general-purpose flags for a name: the UTF-8 flag when it is not ASCII.
std::uint16_t name_flags(std::string_view name);

// The local header. In large form the 32-bit sizes are 0xFFFFFFFF and a
// ZIP64 extra field holds them; otherwise they are the values themselves.
std::string local_header(const WrittenEntry& e);
// Where the CRC-32 lies in a local header, and the sizes in either form.
inline constexpr std::size_t local_crc_at = 14;
inline constexpr std::size_t local_sizes_at = 18;
std::size_t local_zip64_sizes_at(const WrittenEntry& e);

std::string central_record(const WrittenEntry& e);

// ZIP64 end record and locator when needed, then the end record.
std::string end_records(std::uint64_t entry_count, std::uint64_t directory_offset, std::uint64_t directory_size);

}  // namespace orvane::zip
