#pragma once
// One entry of a ZIP archive as its central directory describes it, and the
// constants the reader and the writer share.

#include <cstdint>
#include <string>

namespace orvane::zip {

inline constexpr std::uint16_t method_stored = 0;
inline constexpr std::uint16_t method_deflated = 8;

inline constexpr std::uint16_t flag_encrypted = 0x0001;
inline constexpr std::uint16_t flag_data_descriptor = 0x0008;
inline constexpr std::uint16_t flag_utf8 = 0x0800;

// MS-DOS date and time of 1980-01-01 00:00:00, the writer's default.
inline constexpr std::uint16_t dos_date_1980 = 0x0021;
inline constexpr std::uint16_t dos_time_midnight = 0;

struct Entry {
    std::string name;                      // the stored bytes of the name
    std::uint16_t method = 0;              // 0 stored, 8 deflated, others as declared
    std::uint16_t flags = 0;               // general-purpose bit flags
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;     // ZIP64 values already applied
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint16_t version_made_by = 0;
    std::uint32_t external_attributes = 0;  // Unix mode in the upper 16 bits when made on Unix

    bool is_directory() const { return !name.empty() && name.back() == '/'; }
    bool encrypted() const { return (flags & flag_encrypted) != 0; }
    bool has_data_descriptor() const { return (flags & flag_data_descriptor) != 0; }
};

}  // namespace orvane::zip
