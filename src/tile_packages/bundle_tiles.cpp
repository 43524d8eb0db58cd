#include "tile_packages/bundle_tiles.hpp"

namespace orvane::tile_packages {

namespace {

std::uint64_t little_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Tiles per row and column at a level. Positions are 32-bit, so from level 32
// on every position lies inside and the count is held at 2^32.
std::uint64_t tiles_per_side(std::uint32_t level) {
    return level >= 32 ? std::uint64_t{1} << 32 : std::uint64_t{1} << level;
}

}  // namespace

std::expected<void, std::string> visit_bundle_tiles(const BundleAddress& address, Bytes index,
                                                    Bytes bundle, const TileAction& action) {
    const std::uint64_t n = tiles_per_side(address.level);
    for (std::size_t i = 0; i < kIndexRecords; ++i) {
        const std::size_t record = 16 + 5 * i;
        if (index.size() < record + 5) break;
        const std::uint64_t offset = little_endian(index.data() + record, 5);
        if (offset == 0 || offset + 4 > bundle.size()) continue;
        const std::uint64_t length = little_endian(bundle.data() + offset, 4);
        if (length == 0 || offset + 4 + length > bundle.size()) continue;
        const std::uint64_t column = std::uint64_t{address.col0} + i / 128;
        const std::uint64_t row = std::uint64_t{address.row0} + i % 128;
        if (column >= n || row >= n) continue;
        auto done = action(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row),
                           bundle.subspan(offset + 4, length));
        if (!done) return done;
    }
    return {};
}

}  // namespace orvane::tile_packages
