#pragma once
// Reads the tiles of one bundle entry of a package through its index, so
// that what is held in memory follows the tile, not the bundle: a stored
// bundle is read tile by tile at the offsets its index names; a deflated one
// is inflated as a stream, each tile kept only until it is complete.
//
// Two layouts:
// - V1 (classic compact): the index is the ".bundlx" entry beside the bundle
//   (16-byte header, 128 x 128 records of a 5-byte offset), each tile in the
//   bundle preceded by its 4-byte length; record i is the tile at column
//   col0 + i / 128, row row0 + i % 128.
// - V2: the index lies in the bundle itself after a 64-byte header, packet
//   size x packet size records of 8 bytes (low 40 bits the offset of the
//   tile's bytes, high 24 bits their length); record i is the tile at row
//   row0 + i / packet, column col0 + i % packet.
// Records that point past the end, hold a zero length or lie outside the
// level are passed over; a short index ends at its last whole record.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "tile_packages/archive.hpp"
#include "tile_packages/bundle_name.hpp"
#include "tile_packages/bundle_tiles.hpp"

namespace orvane::tile_packages {

inline constexpr std::size_t kV2HeaderBytes = 64;

struct BundleLayout {
    bool v2 = false;
    std::uint32_t packet_size = 128;  // V2 only
};

// Where one tile lies in the bundle's uncompressed bytes. For V1 `start` is
// its length field, and `length` is read from there.
struct TileRecord {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool length_prefixed = false;
};

// The records of a V1 index (.bundlx bytes) or of a V2 bundle's first bytes
// (header and index, as far as `head` goes), inside the level; the tiles'
// bytes are not looked at. `bundle_size` is the bundle's whole length.
std::vector<TileRecord> v1_records(const BundleAddress& address, Bytes index);
std::vector<TileRecord> v2_records(const BundleAddress& address, std::uint32_t packet_size,
                                   Bytes head, std::uint64_t bundle_size);

// Bytes of a V2 bundle's header and index.
std::uint64_t v2_head_bytes(std::uint32_t packet_size);

// Reads bundle entry number `entry` of the archive (and, for V1, its index
// entry) and hands each tile found to `action`. `cancelled` is asked between
// pieces of the read; true ends it with "cancelled".
std::expected<void, std::string> read_bundle(const Archive& archive, std::size_t entry,
                                             const BundleAddress& address, const BundleLayout& layout,
                                             const TileAction& action,
                                             const std::function<bool()>& cancelled);

}  // namespace orvane::tile_packages
