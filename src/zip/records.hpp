#pragma once
// Signatures, fixed sizes and limits of the ZIP records this module reads
// and writes.

#include <cstdint>

namespace orvane::zip {

inline constexpr std::uint32_t sig_local_header = 0x04034b50;
inline constexpr std::uint32_t sig_central_record = 0x02014b50;
inline constexpr std::uint32_t sig_end_record = 0x06054b50;
inline constexpr std::uint32_t sig_zip64_end_record = 0x06064b50;
inline constexpr std::uint32_t sig_zip64_locator = 0x07064b50;
// The marker a split or spanned archive starts with.
inline constexpr std::uint32_t sig_spanned = 0x08074b50;

inline constexpr std::uint16_t zip64_extra_id = 0x0001;

inline constexpr std::size_t local_header_size = 30;
inline constexpr std::size_t central_record_size = 46;
inline constexpr std::size_t end_record_size = 22;
inline constexpr std::size_t zip64_end_record_size = 56;
inline constexpr std::size_t zip64_locator_size = 20;
inline constexpr std::size_t max_comment_size = 0xFFFF;

inline constexpr std::uint32_t max32 = 0xFFFFFFFFu;
inline constexpr std::uint16_t max16 = 0xFFFF;

}  // namespace orvane::zip
