#include "inspect/tpk_inspect.hpp"

#include "tile_packages/load_package.hpp"

namespace orvane {

std::expected<TpkLevels, std::string> read_tpk_levels(const std::string& path) {
    auto package = tile_packages::load_package(path);
    if (!package) return std::unexpected(package.error());
    if (tile_packages::bundle_entries(*package).empty()) return std::unexpected(tile_packages::no_bundles_message(*package));
    return package->levels;
}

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

InspectResult inspect_tpk(const std::string& path, std::uint64_t size_bytes) {
    return tpk_result(read_tpk_levels(path), size_bytes);
}

}  // namespace orvane
