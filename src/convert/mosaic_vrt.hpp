#pragma once
// Several rasters as one: what each member of a mosaic is (read from
// gdalinfo's reply), whether it can join the others, the pixel grid that
// holds them all, and the virtual raster (GDAL's VRT format) that paints the
// members onto that grid in order, each later member over the earlier ones.

#include <array>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct MosaicBand {
    std::string type;                    // GDAL's data type name: "Byte", "Int16", "Float32"…
    std::string colour;                  // colour interpretation: "Red", "Gray", "Alpha"…
    std::optional<std::string> nodata;   // as GDAL writes it: "0", "-32768", "nan"
    int block_x = 0, block_y = 0;
};

struct MosaicMember {
    std::string path;                    // what the virtual raster reads
    std::string name;                    // the user's file name, for sentences
    int width = 0, height = 0;
    std::array<double, 6> geo{};         // GDAL's geotransform
    bool placed = false;                 // has a geotransform
    std::string wkt;                     // its coordinate system, "" when none
    nlohmann::json axis_mapping;         // dataAxisToSRSAxisMapping, or null
    std::vector<MosaicBand> bands;
    nlohmann::json colour_table;         // band 1's, or null

    bool has_alpha() const { return !bands.empty() && bands.back().colour == "Alpha"; }
    bool has_nodata() const { return !bands.empty() && bands.front().nodata.has_value(); }
    // North up, no rotation: its pixels can be placed on a grid as they are.
    bool upright() const { return geo[2] == 0.0 && geo[4] == 0.0 && geo[1] > 0.0 && geo[5] < 0.0; }
};

// A member from gdalinfo's reply about `path`; `name` is what sentences call it.
std::expected<MosaicMember, std::string> mosaic_member(const nlohmann::json& info, std::string path,
                                                       std::string name);

// The member whose band layout the others are held to: the first of the
// layout most members share.
std::size_t mosaic_reference(const std::vector<MosaicMember>& members);

// The sentence refusing the first member that can't join the reference's
// mosaic (other bands, data type or colours, no place on the map), naming it
// and the reason; nothing when every member can join.
std::optional<std::string> mosaic_refusal(const std::vector<MosaicMember>& members, std::size_t reference);

// Whether a member must first be warped onto the reference's coordinate
// system (another one, or a rotated or upside-down grid).
bool needs_warp(const MosaicMember& member, const MosaicMember& reference);

// The reference's grid, wide enough for every member: its origin on a pixel
// corner of the reference, the finest resolution of the members that share
// it.
struct MosaicGrid {
    double min_x = 0, max_y = 0, res_x = 1, res_y = 1;
    long long width = 0, height = 0;
};
MosaicGrid mosaic_grid(const std::vector<MosaicMember>& members, const MosaicMember& reference);

// The reference's pixel size among the members that share its grid.
std::array<double, 2> mosaic_resolution(const std::vector<MosaicMember>& members, const MosaicMember& reference);

// `box` (min x, min y, max x, max y) widened to whole pixels of the grid
// that has the reference's origin and `resolution`.
std::array<double, 4> snapped_box(const std::array<double, 4>& box, const MosaicMember& reference,
                                  const std::array<double, 2>& resolution);

// The virtual raster of the members (all on the reference's coordinate
// system and upright) on `grid`: the reference's bands, each member painted
// in order where it has data. Members that mark no data (no nodata value,
// no alpha band) and leave part of the grid uncovered, or any member with an
// alpha band, give the mosaic an alpha band of its own; members that all
// have a nodata value give it theirs.
std::string mosaic_vrt(const std::vector<MosaicMember>& members, const MosaicMember& reference,
                       const MosaicGrid& grid);

}  // namespace orvane
