#include "tile_packages/bounds_wgs84.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace orvane::tile_packages {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

double longitude(double col, double n) { return col / n * 360.0 - 180.0; }

double latitude(double row, double n) {
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * row / n))) * kDegreesPerRadian;
}

}  // namespace

std::string bounds_wgs84(const std::optional<TileExtent>& extent, std::uint32_t zoom) {
    if (!extent) return "-180,-85.05112878,180,85.05112878";
    const double n = std::exp2(static_cast<double>(zoom));
    const double west = longitude(extent->min_col, n);
    const double east = longitude(static_cast<double>(extent->max_col) + 1.0, n);
    const double north = latitude(extent->min_row, n);
    const double south = latitude(static_cast<double>(extent->max_row) + 1.0, n);
    char text[160];
    std::snprintf(text, sizeof text, "%.6f,%.6f,%.6f,%.6f", west, south, east, north);
    return text;
}

}  // namespace orvane::tile_packages
