#include "tile_packages/bundle_tiles.hpp"

#include "tile_packages/bundle_reader.hpp"

namespace orvane::tile_packages {

std::expected<void, std::string> visit_bundle_tiles(const BundleAddress& address, Bytes index,
                                                    Bytes bundle, const TileAction& action) {
    for (const TileRecord& r : v1_records(address, index)) {
        if (r.start + 4 > bundle.size()) continue;
        const std::uint64_t length = little_endian(bundle.data() + r.start, 4);
        if (length == 0 || r.start + 4 + length > bundle.size()) continue;
        auto done = action(r.column, r.row, bundle.subspan(r.start + 4, length));
        if (!done) return done;
    }
    return {};
}

}  // namespace orvane::tile_packages
