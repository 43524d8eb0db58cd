#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "tile_packages/bundle_name.hpp"

namespace orvane::tile_packages {

using Bytes = std::span<const unsigned char>;

// The unsigned little-endian number in the `count` bytes at `bytes`.
inline std::uint64_t little_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// One tile as handed out: column and row (from the north edge) at the
// bundle's level, and its bytes inside the bundle.
using TileAction =
    std::function<std::expected<void, std::string>(std::uint32_t column, std::uint32_t row, Bytes data)>;

// Bytes of a bundle index that hold records: a 16-byte header and 128 x 128
// records of 5 bytes.
inline constexpr std::size_t kIndexRecords = 128 * 128;
inline constexpr std::size_t kIndexBytes = 16 + 5 * kIndexRecords;

// Walks a bundle through its index, in record order, handing each tile found
// to `action` as a range of `bundle`. Records that point past the end, hold a
// zero length or lie outside the level are passed over; a short index ends
// the walk at its first incomplete record. A failure of the action ends the
// walk and is answered.
std::expected<void, std::string> visit_bundle_tiles(const BundleAddress& address, Bytes index,
                                                    Bytes bundle, const TileAction& action);

}  // namespace orvane::tile_packages
