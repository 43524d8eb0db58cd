#include "cli/raster_facts.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/json_lookup.hpp"
#include "engines/gdalinfo_json.hpp"

namespace orvane::cli {

namespace {

using Json = nlohmann::json;

double number_at(const Json& array, std::size_t i) {
    return array.is_array() && i < array.size() && array[i].is_number() ? array[i].get<double>() : NAN;
}

// The unit of the coordinate system's axes, as people write it.
std::string axis_unit(const Json& gdalinfo) {
    const Json* axes = json_at(gdalinfo, {"stac", "proj:projjson", "coordinate_system", "axis"});
    if (axes == nullptr || !axes->is_array() || axes->empty()) return {};
    const Json* unit = json_at((*axes)[0], {"unit"});
    if (unit == nullptr) return {};
    // A unit other than the common ones is an object with its name.
    const std::string name = unit->is_string() ? unit->get<std::string>() : json_string_at(*unit, {"name"});
    static const std::map<std::string, std::string> shorter = {
        {"metre", "m"}, {"degree", "\u00b0"}, {"US survey foot", "US ft"}, {"foot", "ft"}};
    auto it = shorter.find(name);
    return it == shorter.end() ? name : it->second;
}

// The box around a list of [x, y] points, when every one is a number.
std::optional<Box> box_around(const std::vector<const Json*>& points) {
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Json* point : points) {
        if (point == nullptr) return std::nullopt;
        const double x = number_at(*point, 0), y = number_at(*point, 1);
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        box = {std::min(box.west, x), std::min(box.south, y), std::max(box.east, x), std::max(box.north, y)};
    }
    if (points.empty()) return std::nullopt;
    return box;
}

std::optional<Box> corner_box(const Json& gdalinfo) {
    std::vector<const Json*> corners;
    for (const char* corner : {"upperLeft", "lowerLeft", "upperRight", "lowerRight"}) {
        corners.push_back(json_at(gdalinfo, {"cornerCoordinates", corner}));
    }
    return box_around(corners);
}

std::optional<Box> degree_box(const Json& gdalinfo) {
    const Json* ring = json_at(gdalinfo, {"wgs84Extent", "coordinates"});
    if (ring == nullptr || !ring->is_array() || ring->empty() || !(*ring)[0].is_array()) return std::nullopt;
    std::vector<const Json*> points;
    for (const Json& point : (*ring)[0]) points.push_back(&point);
    return box_around(points);
}

}  // namespace

std::optional<RasterFacts> raster_facts(const Json& gdalinfo) {
    const Json* size = json_at(gdalinfo, {"size"});
    if (size == nullptr) return std::nullopt;
    RasterFacts facts;
    const double width = number_at(*size, 0), height = number_at(*size, 1);
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    facts.width = static_cast<int>(width);
    facts.height = static_cast<int>(height);
    if (const Json* transform = json_at(gdalinfo, {"geoTransform"})) {
        facts.pixel_x = std::fabs(number_at(*transform, 1));
        facts.pixel_y = std::fabs(number_at(*transform, 5));
    }
    facts.unit = axis_unit(gdalinfo);
    facts.extent = corner_box(gdalinfo);
    facts.degrees = degree_box(gdalinfo);
    const Json* overviews = json_at(gdalinfo, {"bands"});
    if (overviews != nullptr && overviews->is_array() && !overviews->empty()) {
        const Json* list = json_at((*overviews)[0], {"overviews"});
        if (list != nullptr && list->is_array()) facts.overviews = static_cast<int>(list->size());
    }
    const Json* epsg = json_at(gdalinfo, {"stac", "proj:epsg"});
    if (epsg != nullptr && epsg->is_number_unsigned()) facts.epsg = epsg->get<unsigned>();
    return facts;
}

std::expected<RasterFacts, std::string> read_raster_facts(const AppHandle& app, const std::string& path) {
    auto document = gdalinfo_json(app, path, gdal_envs(app));
    if (!document) return std::unexpected(document.error());
    auto facts = raster_facts(*document);
    if (!facts) return std::unexpected("gdalinfo gave no raster size");
    return *facts;
}

}  // namespace orvane::cli
