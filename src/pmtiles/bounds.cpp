#include "pmtiles/bounds.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane::pmtiles {

namespace {

constexpr double kMaxLat = 85.0511287798066;

// Cut toward zero, as the pmtiles tool does: the same bounds from the same numbers.
std::int32_t e7(double degrees) { return static_cast<std::int32_t>(degrees * 1e7); }

double lon_of(std::uint64_t x, int z) { return static_cast<double>(x) / std::ldexp(1.0, z) * 360.0 - 180.0; }

double lat_of(std::uint64_t y, int z) {
    const double n = std::numbers::pi * (1.0 - 2.0 * static_cast<double>(y) / std::ldexp(1.0, z));
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

bool usable(const std::array<double, 4>& b) {
    for (double v : b) {
        if (!std::isfinite(v)) return false;
    }
    return b[0] < b[2] && b[1] < b[3];
}

}  // namespace

void ZoomExtent::add(std::uint32_t x, std::uint32_t y) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
}

void ZoomExtent::add(const ZoomExtent& o) {
    if (o.empty()) return;
    add(o.min_x, o.min_y);
    add(o.max_x, o.max_y);
}

void place_header(Header& h, const ZoomExtents& extents, const Place& place) {
    int min_zoom = -1, max_zoom = -1;
    for (int z = 0; z <= kMaxZoom; ++z) {
        if (extents[z].empty()) continue;
        if (min_zoom < 0) min_zoom = z;
        max_zoom = z;
    }
    std::array<double, 4> bounds{-180.0, -kMaxLat, 180.0, kMaxLat};
    if (max_zoom >= 0) {
        const ZoomExtent& e = extents[max_zoom];
        bounds = {lon_of(e.min_x, max_zoom), lat_of(e.max_y + std::uint64_t{1}, max_zoom),
                  lon_of(e.max_x + std::uint64_t{1}, max_zoom), lat_of(e.min_y, max_zoom)};
    } else {
        min_zoom = max_zoom = 0;
    }
    if (place.bounds && usable(*place.bounds)) {
        const auto& b = *place.bounds;
        bounds = {std::clamp(b[0], -180.0, 180.0), std::clamp(b[1], -90.0, 90.0), std::clamp(b[2], -180.0, 180.0),
                  std::clamp(b[3], -90.0, 90.0)};
    }
    h.min_zoom = static_cast<std::uint8_t>(min_zoom);
    h.max_zoom = static_cast<std::uint8_t>(max_zoom);
    h.min_lon = e7(bounds[0]);
    h.min_lat = e7(bounds[1]);
    h.max_lon = e7(bounds[2]);
    h.max_lat = e7(bounds[3]);

    h.centre_zoom = h.min_zoom;
    h.centre_lon = static_cast<std::int32_t>((static_cast<std::int64_t>(h.min_lon) + h.max_lon) / 2);
    h.centre_lat = static_cast<std::int32_t>((static_cast<std::int64_t>(h.min_lat) + h.max_lat) / 2);
    if (place.centre) {
        const auto& c = *place.centre;
        const std::int32_t lon = std::isfinite(c[0]) ? e7(std::clamp(c[0], -180.0, 180.0)) : h.min_lon - 1;
        const std::int32_t lat = std::isfinite(c[1]) ? e7(std::clamp(c[1], -90.0, 90.0)) : h.min_lat - 1;
        const bool inside = lon >= h.min_lon && lon <= h.max_lon && lat >= h.min_lat && lat <= h.max_lat;
        if (inside) {
            h.centre_lon = lon;
            h.centre_lat = lat;
            if (std::isfinite(c[2])) {
                h.centre_zoom = static_cast<std::uint8_t>(
                    std::clamp<long>(std::lround(c[2]), h.min_zoom, h.max_zoom));
            }
        }
    }
}

}  // namespace orvane::pmtiles
