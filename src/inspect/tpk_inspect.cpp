#include "inspect/tpk_inspect.hpp"

#include "tile_packages/level_tally.hpp"
#include "tile_packages/load_package.hpp"

namespace orvane {

namespace {

struct ReadPackage {
    TpkLevels levels;
    std::vector<TileLevel> tiles;  // empty when the indexes could not be tallied
};

std::expected<ReadPackage, std::string> read_package(const std::string& path) {
    auto package = tile_packages::load_package(path);
    if (!package) return std::unexpected(package.error());
    if (tile_packages::bundle_entries(*package).empty()) return std::unexpected(tile_packages::no_bundles_message(*package));
    ReadPackage read{package->levels, {}};
    // A damaged index is the conversion's to report; the card only goes
    // without the tile counts.
    if (auto tally = tile_packages::tally_levels(*package)) {
        for (const tile_packages::LevelTally& level : *tally) read.tiles.push_back({level.zoom, level.tiles, level.bytes});
    }
    return read;
}

}  // namespace

InspectResult tpk_result(const std::expected<TpkLevels, std::string>& levels,
                         std::uint64_t size_bytes, const std::string& kind) {
    if (!levels) return result_of_kind(kind, size_bytes, invalid("unsupported", levels.error()));
    InspectResult result = result_of_kind(kind, size_bytes, ok());
    result.crsName = "Web Mercator";
    result.epsg = 3857;
    result.outputs = {"pmtiles", "mbtiles"};
    result.nativeMaxZoom = levels->highest;
    result.minZoomFloor = levels->lowest;
    return result;
}

InspectResult inspect_package(const std::string& path, std::uint64_t size_bytes, const std::string& kind) {
    auto read = read_package(path);
    if (!read) return tpk_result(std::unexpected(read.error()), size_bytes, kind);
    InspectResult result = tpk_result(read->levels, size_bytes, kind);
    result.tileLevels = std::move(read->tiles);
    return result;
}

InspectResult inspect_tpk(const std::string& path, std::uint64_t size_bytes) {
    return inspect_package(path, size_bytes, "tpk");
}

}  // namespace orvane
