#include "inspect/tpk_inspect.hpp"

#include <algorithm>

#include "tile_packages/bundle_entry.hpp"
#include "tile_packages/load_package.hpp"

namespace orvane {

std::expected<TpkLevels, std::string> read_tpk_levels(const std::string& path) {
    auto package = tile_packages::load_package(path);
    if (!package) return std::unexpected(package.error());
    if (std::ranges::none_of(package->archive.names(), tile_packages::is_bundle_entry)) {
        return std::unexpected(std::string(tile_packages::kNoBundles));
    }
    return package->levels;
}

InspectResult tpk_result(const std::expected<TpkLevels, std::string>& levels,
                         std::uint64_t size_bytes) {
    if (!levels) return result_of_kind("tpk", size_bytes, invalid("unsupported", levels.error()));
    InspectResult result = result_of_kind("tpk", size_bytes, ok());
    result.crsName = "Web Mercator";
    result.epsg = 3857;
    result.outputs = {"pmtiles"};
    result.nativeMaxZoom = levels->highest;
    result.minZoomFloor = levels->lowest;
    return result;
}

InspectResult inspect_tpk(const std::string& path, std::uint64_t size_bytes) {
    return tpk_result(read_tpk_levels(path), size_bytes);
}

}  // namespace orvane
