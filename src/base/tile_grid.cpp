#include "base/tile_grid.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace {

constexpr double kEarthRadius = 6378137.0;
constexpr int kMaxZoom = 24;
// Grid lines closer than this (in tiles) to a raster edge count as the edge,
// so that rounding in the engine's numbers does not add a row of empty tiles.
constexpr double kEdgeTolerance = 1e-6;

int clamp_tile(double value, int zoom) {
    const double limit = std::ldexp(1.0, zoom);
    return static_cast<int>(std::clamp(value, 0.0, limit));
}

// Splits n items into `parts` runs as equal as possible; run i is [begin, end).
std::pair<int, int> share(int n, int parts, int i) {
    const int base = n / parts, extra = n % parts;
    const int begin = i * base + std::min(i, extra);
    return {begin, begin + base + (i < extra ? 1 : 0)};
}

}  // namespace

double mercator_half_world() { return kEarthRadius * std::numbers::pi; }

double zoom_resolution(int zoom) {
    return 2.0 * mercator_half_world() / kTileSize / std::ldexp(1.0, zoom);
}

int nearest_zoom(double resolution) {
    if (!(resolution > 0.0)) return -1;
    double previous = 0.0;
    for (int zoom = 0; zoom <= kMaxZoom; ++zoom) {
        const double level = zoom_resolution(zoom);
        if (resolution > level) {
            if (std::fabs(resolution - level) / level <= 1e-8 || zoom == 0) return zoom;
            // Between two levels: the one nearer in ratio.
            return previous / resolution < resolution / level ? zoom - 1 : zoom;
        }
        previous = level;
    }
    return -1;
}

TileRange covering_tiles(const MercatorBox& box, int zoom) {
    const double tile = 2.0 * mercator_half_world() / std::ldexp(1.0, zoom);
    const double half = mercator_half_world();
    TileRange r{zoom, 0, 0, 0, 0};
    r.x0 = clamp_tile(std::floor((box.min_x + half) / tile + kEdgeTolerance), zoom);
    r.x1 = clamp_tile(std::ceil((box.max_x + half) / tile - kEdgeTolerance), zoom);
    r.y0 = clamp_tile(std::floor((half - box.max_y) / tile + kEdgeTolerance), zoom);
    r.y1 = clamp_tile(std::ceil((half - box.min_y) / tile - kEdgeTolerance), zoom);
    return r;
}

MercatorBox tile_box(const TileRange& r) {
    const double tile = 2.0 * mercator_half_world() / std::ldexp(1.0, r.zoom);
    const double half = mercator_half_world();
    return {-half + r.x0 * tile, half - r.y1 * tile, -half + r.x1 * tile, half - r.y0 * tile};
}

TileRange parent_tiles(const TileRange& r, int zoom) {
    const int shift = r.zoom - zoom;
    const int step = 1 << shift;
    return {zoom, r.x0 >> shift, r.y0 >> shift, (r.x1 + step - 1) >> shift,
            (r.y1 + step - 1) >> shift};
}

int lowest_zoom(const MercatorGrid& grid, int max_zoom) {
    // The MBTiles file's raster at its highest level, as GDAL sizes it from
    // the bounds it records.
    const double scale = grid.resolution / zoom_resolution(max_zoom);
    const long long width = std::llround(grid.width * scale);
    const long long height = std::llround(grid.height * scale);
    // At least one level, then more until both sides fit.
    int levels = 1;
    auto halved = [](long long size, int times) { return (size + (1LL << times) - 1) >> times; };
    while (levels < max_zoom &&
           (halved(width, levels) > kTileSize || halved(height, levels) > kTileSize)) {
        ++levels;
    }
    return std::max(0, max_zoom - levels);
}

ZoomSpan pyramid_zooms(const MercatorGrid& grid, std::optional<int> min_zoom,
                       std::optional<int> max_zoom) {
    int max = max_zoom.value_or(nearest_zoom(grid.resolution));
    if (!max_zoom && min_zoom) max = std::max(max, *min_zoom);
    if (max < 0) return {0, -1};
    const int min = min_zoom ? std::min(*min_zoom, max) : lowest_zoom(grid, max);
    return {min, max};
}

double mercator_longitude(double x) { return x / mercator_half_world() * 180.0; }

double mercator_latitude(double y) {
    return std::atan(std::sinh(y / kEarthRadius)) * 180.0 / std::numbers::pi;
}

std::vector<TileRange> split_tiles(const TileRange& range, int parts) {
    std::vector<TileRange> out;
    if (range.count() == 0) return out;
    parts = static_cast<int>(std::clamp<long long>(parts, 1, range.count()));
    const int rows = range.rows();
    if (rows >= parts) {
        for (int i = 0; i < parts; ++i) {
            auto [b, e] = share(rows, parts, i);
            out.push_back({range.zoom, range.x0, range.y0 + b, range.x1, range.y0 + e});
        }
        return out;
    }
    // Fewer rows than parts: every row is cut into pieces, the pieces shared
    // out over the rows.
    for (int row = 0; row < rows; ++row) {
        auto [pb, pe] = share(parts, rows, row);
        const int pieces = std::min(pe - pb, range.columns());
        for (int i = 0; i < pieces; ++i) {
            auto [b, e] = share(range.columns(), pieces, i);
            out.push_back({range.zoom, range.x0 + b, range.y0 + row, range.x0 + e,
                           range.y0 + row + 1});
        }
    }
    return out;
}

}  // namespace orvane
