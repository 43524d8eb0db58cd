#include "inspect/raster_zooms.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/json_lookup.hpp"

namespace orvane {

namespace {

struct Degrees {
    double west = std::numeric_limits<double>::infinity(), south = west;
    double east = -west, north = -west;
};

// The box around the extent's ring of longitude, latitude pairs.
std::optional<Degrees> extent_in_degrees(const nlohmann::json& gdalinfo) {
    const nlohmann::json* ring = json_at(gdalinfo, {"wgs84Extent", "coordinates"});
    if (ring == nullptr || !ring->is_array() || ring->empty() || !(*ring)[0].is_array()) return std::nullopt;
    Degrees box;
    for (const nlohmann::json& point : (*ring)[0]) {
        if (!point.is_array() || point.size() < 2 || !point[0].is_number() || !point[1].is_number()) {
            return std::nullopt;
        }
        const double lon = point[0].get<double>(), lat = point[1].get<double>();
        box.west = std::min(box.west, lon);
        box.east = std::max(box.east, lon);
        box.south = std::min(box.south, lat);
        box.north = std::max(box.north, lat);
    }
    if (!(box.east > box.west) || !(box.north > box.south)) return std::nullopt;
    return box;
}

double mercator_x(double longitude) { return longitude / 180.0 * mercator_half_world(); }

double mercator_y(double latitude) {
    constexpr double limit = 85.0511287798066;
    const double phi = std::clamp(latitude, -limit, limit) * std::numbers::pi / 180.0;
    return std::log(std::tan(std::numbers::pi / 4 + phi / 2)) / std::numbers::pi * mercator_half_world();
}

}  // namespace

std::optional<ZoomSpan> raster_zooms(const nlohmann::json& gdalinfo) {
    const nlohmann::json* size = json_at(gdalinfo, {"size"});
    if (size == nullptr || !size->is_array() || size->size() != 2 || !(*size)[0].is_number_integer()) {
        return std::nullopt;
    }
    const int width = (*size)[0].get<int>();
    const auto box = extent_in_degrees(gdalinfo);
    if (width <= 0 || !box) return std::nullopt;
    // Across: the Web Mercator width is true at every latitude, where the
    // height is cut at the projection's limit.
    MercatorGrid grid;
    grid.resolution = (mercator_x(box->east) - mercator_x(box->west)) / width;
    grid.width = width;
    grid.height = static_cast<int>(std::lround((mercator_y(box->north) - mercator_y(box->south)) / grid.resolution));
    grid.min_x = mercator_x(box->west);
    grid.max_y = mercator_y(box->north);
    const ZoomSpan zooms = pyramid_zooms(grid, std::nullopt, std::nullopt);
    if (zooms.max < 0) return std::nullopt;
    return zooms;
}

}  // namespace orvane
