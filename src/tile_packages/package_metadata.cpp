#include "tile_packages/package_metadata.hpp"

#include "tile_packages/mbtiles_schema.hpp"
#include "tile_packages/package_extent.hpp"

namespace orvane::tile_packages {

MetadataRows package_metadata(const std::string& input, const Package& package, const ReadReport& report) {
    const LevelRange& levels = package.levels;
    const std::optional<GeoBox> own = package_extent(package);
    const GeoBox bounds = clipped_bounds(own, tile_box(report.extent, levels.highest));
    // Without tiles at the highest level and an extent of its own, the
    // package claims the whole world, in the form MBTiles readers know.
    const std::string bounds_row =
        own || report.extent ? bounds_text(bounds) : bounds_wgs84(std::nullopt, levels.highest);
    return {
        {"name", tileset_name(input)},
        {"format", majority_format(report)},
        {"type", "overlay"},
        {"version", "1.2"},
        {"minzoom", std::to_string(levels.lowest)},
        {"maxzoom", std::to_string(levels.highest)},
        {"bounds", bounds_row},
        {"center", centre_text(bounds, report.lowest_zoom.value_or(levels.lowest))},
    };
}

}  // namespace orvane::tile_packages
