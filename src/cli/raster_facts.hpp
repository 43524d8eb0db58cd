#pragma once
// What gdalinfo tells about a raster beyond its job card, as GIS people look
// for it: size in pixels, pixel size and its unit, extent in the file's own
// coordinate system and in degrees, overview levels.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/app_handle.hpp"

namespace orvane::cli {

struct Box {
    double west = 0, south = 0, east = 0, north = 0;
};

struct RasterFacts {
    int width = 0;
    int height = 0;
    double pixel_x = 0;              // ground size of a pixel, in `unit`
    double pixel_y = 0;
    std::string unit;                // "m", "°", "US ft", ... ("" when unknown)
    std::optional<Box> extent;       // in the file's coordinate system
    std::optional<Box> degrees;      // longitude and latitude
    int overviews = 0;               // overview levels of the first band
    std::optional<unsigned> epsg;    // of the file's coordinate system
};

// Facts out of a `gdalinfo -json` document; nothing without a size.
std::optional<RasterFacts> raster_facts(const nlohmann::json& gdalinfo);

// Runs gdalinfo on `path`.
std::expected<RasterFacts, std::string> read_raster_facts(const AppHandle& app, const std::string& path);

}  // namespace orvane::cli
