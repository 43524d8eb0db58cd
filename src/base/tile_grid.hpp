#pragma once
// The Web Mercator tile grid that MBTiles and PMTiles share, and the plan of
// a tile pyramid over a raster already placed on that grid: which zoom level
// GDAL's MBTiles writer would choose for it, which tiles cover it at every
// level, and how the tiles of one level are cut into parts that separate
// engine runs render side by side.

#include <optional>
#include <vector>

namespace orvane {

// A raster in EPSG:3857 as gdalwarp suggests it: size in pixels, upper-left
// corner and pixel size in metres.
struct MercatorGrid {
    int width = 0;
    int height = 0;
    double min_x = 0.0;
    double max_y = 0.0;
    double resolution = 0.0;
};

// Tiles [x0, x1) x [y0, y1) of one zoom level, rows counted from the north.
struct TileRange {
    int zoom = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    int columns() const { return x1 - x0; }
    int rows() const { return y1 - y0; }
    long long count() const { return static_cast<long long>(columns()) * rows(); }
    bool operator==(const TileRange&) const = default;
};

// Extent in metres.
struct MercatorBox {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
};

inline constexpr int kTileSize = 256;

// Half the width of the world in Web Mercator metres.
double mercator_half_world();
// Metres per pixel of a tile at `zoom`.
double zoom_resolution(int zoom);

// The zoom level whose resolution is nearest to `resolution` in ratio (the
// rule of GDAL's MBTiles writer); -1 when no level from 0 to 24 fits.
int nearest_zoom(double resolution);

// The tiles of `zoom` that cover `box`, clipped to the world.
TileRange covering_tiles(const MercatorBox& box, int zoom);

// The extent of a range of tiles in metres.
MercatorBox tile_box(const TileRange& range);

// The tiles of a lower level that cover `range`.
TileRange parent_tiles(const TileRange& range, int zoom);

// The lowest zoom of the pyramid: overview levels are added, halving the
// raster each time, at least one and then until it fits in one tile in both
// directions (gdaladdo's own choice of levels for the MBTiles file).
int lowest_zoom(const MercatorGrid& grid, int max_zoom);

// The levels a pyramid is made of. Without a requested end the raster's own
// (its nearest level, and the lowest level as above); a requested lowest
// level above the raster's own highest makes that the only level. `max` is
// -1 when the raster's resolution fits no level and no highest was asked.
struct ZoomSpan {
    int min = 0;
    int max = 0;
};
ZoomSpan pyramid_zooms(const MercatorGrid& grid, std::optional<int> min_zoom,
                       std::optional<int> max_zoom);

// Longitude and latitude (degrees) of a point in metres.
double mercator_longitude(double x);
double mercator_latitude(double y);

// Cuts `range` into at most `parts` rectangles of whole tiles of nearly equal
// size: bands of rows, and each row cut into pieces when there are fewer rows
// than parts.
std::vector<TileRange> split_tiles(const TileRange& range, int parts);

}  // namespace orvane
