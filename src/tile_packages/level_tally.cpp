#include "tile_packages/level_tally.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include "tile_packages/archive_reader.hpp"
#include "tile_packages/bundle_entry.hpp"

namespace orvane::tile_packages {

namespace {

struct Counted {
    std::uint64_t tiles = 0;
    std::uint64_t bytes = 0;
};

Bytes bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// V1: a tile runs from behind its length field to the next start any record
// of the index names (of a position inside the level or not), or to the
// bundle's end. Some caches leave short gaps between the empty positions'
// zero lengths; a run shorter than the smallest image is taken for one.
constexpr std::uint64_t kSmallestImage = 24;

Counted count_v1(const BundleAddress& address, Bytes index, std::uint64_t bundle_size) {
    std::vector<std::uint64_t> starts;
    starts.reserve(kIndexRecords);
    for (std::size_t at = 16; at + 5 <= std::min(index.size(), kIndexBytes); at += 5) {
        starts.push_back(little_endian(index.data() + at, 5));
    }
    std::ranges::sort(starts);
    const auto [first, last] = std::ranges::unique(starts);
    starts.erase(first, last);
    Counted counted;
    for (const TileRecord& record : v1_records(address, index)) {
        const auto next = std::ranges::upper_bound(starts, record.start);
        const std::uint64_t end = next == starts.end() ? bundle_size : *next;
        if (end < record.start + 4 + kSmallestImage) continue;
        ++counted.tiles;
        counted.bytes += end - record.start - 4;
    }
    return counted;
}

Counted count_v2(const std::vector<TileRecord>& records) {
    Counted counted;
    for (const TileRecord& record : records) {
        ++counted.tiles;
        counted.bytes += record.length;
    }
    return counted;
}

std::expected<Counted, std::string> count_bundle(const Package& package, std::size_t entry,
                                                 const BundleAddress& address) {
    const zip::Entry& bundle = package.archive.reader().zip.entries().at(entry);
    if (package.layout.v2) {
        auto head = read_entry_prefix(package.archive, bundle.name, v2_head_bytes(package.layout.packet_size));
        if (!head) return std::unexpected(head.error());
        return count_v2(v2_records(address, package.layout.packet_size, bytes_of(*head), bundle.uncompressed_size));
    }
    auto index = read_entry_prefix(package.archive, index_entry_name(bundle.name), kIndexBytes);
    if (!index) return std::unexpected(index.error());
    return count_v1(address, bytes_of(*index), bundle.uncompressed_size);
}

}  // namespace

std::expected<std::vector<LevelTally>, std::string> tally_levels(const Package& package,
                                                                 std::size_t bundles_per_zoom) {
    // Bundles by web zoom, only of the levels validation accepted (as the
    // reader of the tiles takes them).
    std::map<std::uint32_t, std::vector<std::pair<std::size_t, BundleAddress>>> by_zoom;
    const std::vector<std::string>& names = package.archive.names();
    for (std::size_t entry : bundle_entries(package)) {
        const std::optional<BundleAddress> address = parse_bundle_name(names[entry]);
        if (!address) continue;
        const auto zoom = package.levels.zoom_of_level.find(address->level);
        if (zoom == package.levels.zoom_of_level.end()) continue;
        by_zoom[zoom->second].push_back({entry, BundleAddress{zoom->second, address->row0, address->col0}});
    }
    std::vector<LevelTally> levels;
    const std::size_t per_zoom = std::max<std::size_t>(bundles_per_zoom, 1);
    for (const auto& [zoom, bundles] : by_zoom) {
        const std::size_t looked = std::min(bundles.size(), per_zoom);
        Counted sum;
        for (std::size_t k = 0; k < looked; ++k) {
            const auto& [entry, address] = bundles[k * bundles.size() / looked];
            auto counted = count_bundle(package, entry, address);
            if (!counted) return std::unexpected(counted.error());
            sum.tiles += counted->tiles;
            sum.bytes += counted->bytes;
        }
        if (sum.tiles == 0) continue;
        const double scale = static_cast<double>(bundles.size()) / static_cast<double>(looked);
        levels.push_back({zoom, static_cast<std::uint64_t>(static_cast<double>(sum.tiles) * scale + 0.5),
                          static_cast<std::uint64_t>(static_cast<double>(sum.bytes) * scale + 0.5)});
    }
    return levels;
}

}  // namespace orvane::tile_packages
