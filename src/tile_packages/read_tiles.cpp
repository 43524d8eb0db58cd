#include "tile_packages/read_tiles.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "tile_packages/bundle_name.hpp"
#include "tile_packages/image_type.hpp"

namespace orvane::tile_packages {

namespace {

void widen(std::optional<TileExtent>& extent, std::uint32_t column, std::uint32_t row) {
    if (!extent) {
        extent = TileExtent{column, row, column, row};
        return;
    }
    extent->min_col = std::min(extent->min_col, column);
    extent->max_col = std::max(extent->max_col, column);
    extent->min_row = std::min(extent->min_row, row);
    extent->max_row = std::max(extent->max_row, row);
}

void count_type(ReadReport& report, ImageType type) {
    switch (type) {
        case ImageType::png: ++report.png; break;
        case ImageType::jpeg: ++report.jpeg; break;
        case ImageType::webp: ++report.webp; break;
    }
}

// A bundle address at its web zoom: two bundles with the same one fill the
// same tiles.
using Placement = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

}  // namespace

std::expected<ReadReport, std::string> read_tiles(
    const Package& package, TileSink& sink,
    const std::function<void(std::size_t, std::size_t)>& progress,
    const std::function<bool()>& cancelled) {
    const std::vector<std::size_t> bundles = bundle_entries(package);
    const std::vector<std::string>& names = package.archive.names();
    ReadReport report;
    std::set<Placement> placed;
    for (std::size_t k = 0; k < bundles.size(); ++k) {
        if (cancelled()) return std::unexpected("cancelled");
        const std::optional<BundleAddress> address = parse_bundle_name(names[bundles[k]]);
        // Only levels that validation accepted: any other's resolution was
        // never checked, and its tiles would lie outside the announced range.
        if (!address) continue;
        const auto zoom = package.levels.zoom_of_level.find(address->level);
        if (zoom == package.levels.zoom_of_level.end()) continue;
        // Rows and columns of the standard origin are those of the web zoom.
        const BundleAddress web{zoom->second, address->row0, address->col0};
        if (!placed.insert({web.level, web.row0, web.col0}).second) report.overlapping = true;
        const std::uint32_t z = web.level;
        auto read = read_bundle(
            package.archive, bundles[k], web, package.layout,
            [&](std::uint32_t column, std::uint32_t row, Bytes data) -> std::expected<void, std::string> {
                const std::optional<ImageType> type = image_type(data);
                if (!type) {
                    ++report.damaged;
                    return {};
                }
                if (auto put = sink.put(z, column, row, data); !put) return put;
                ++report.tiles;
                count_type(report, *type);
                report.lowest_zoom = std::min(report.lowest_zoom.value_or(z), z);
                if (z == package.levels.highest) widen(report.extent, column, row);
                return {};
            },
            cancelled);
        if (!read) return std::unexpected(read.error());
        progress(k + 1, bundles.size());
    }
    return report;
}

const char* majority_format(const ReadReport& report) {
    if (report.jpeg > report.png && report.jpeg >= report.webp) return "jpg";
    if (report.webp > report.png && report.webp > report.jpeg) return "webp";
    return "png";
}

bool mixed_types(const ReadReport& report) {
    return (report.png > 0) + (report.jpeg > 0) + (report.webp > 0) > 1;
}

}  // namespace orvane::tile_packages
