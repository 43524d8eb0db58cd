#pragma once
// The extent a package gives for its own data (esriinfo/iteminfo.xml in a
// .tpk, iteminfo.json in a .tpkx), in WGS 84 degrees, and the bounds a
// converted package announces: that extent clipped to its tiles' extent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tile_packages/bounds_wgs84.hpp"
#include "tile_packages/load_package.hpp"

namespace orvane::tile_packages {

struct GeoBox {
    double west = 0.0;
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;
};

// The extent of the package's item description, reprojected from Web
// Mercator when given in metres; nothing when it is missing, unreadable or
// empty.
std::optional<GeoBox> package_extent(const Package& package);
// The same for an archive read as a `noun` (".tpk" or ".tpkx"), whether or
// not its tiling scheme passes.
std::optional<GeoBox> package_extent(const Archive& archive, std::string_view noun);

// Readers of the two descriptions, for the text of their entries.
std::optional<GeoBox> extent_from_iteminfo_xml(std::string_view text);
std::optional<GeoBox> extent_from_iteminfo_json(std::string_view text);

// The tiles' own extent at `zoom` in degrees; the whole Web Mercator world
// without tiles.
GeoBox tile_box(const std::optional<TileExtent>& extent, std::uint32_t zoom);

// `own` clipped to `tiles`; `tiles` when there is no `own` or the two do not
// overlap.
GeoBox clipped_bounds(const std::optional<GeoBox>& own, const GeoBox& tiles);

// "west,south,east,north" with six decimals; the centre as "lon,lat,zoom".
std::string bounds_text(const GeoBox& box);
std::string centre_text(const GeoBox& box, std::uint32_t zoom);

}  // namespace orvane::tile_packages
