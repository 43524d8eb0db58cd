#include "inspect/raster_inspect.hpp"

#include <algorithm>
#include <array>

#include "base/ascii_case.hpp"
#include "base/final_component.hpp"
#include "base/json_lookup.hpp"
#include "base/text_trim.hpp"
#include "engines/gdalinfo_json.hpp"
#include "inspect/raster_bytes.hpp"
#include "inspect/raster_nodata.hpp"
#include "inspect/raster_zooms.hpp"
#include "inspect/wkt_names.hpp"

namespace orvane {

namespace {

bool is_cog(const nlohmann::json& gdalinfo) {
    const nlohmann::json* layout = json_at(gdalinfo, {"metadata", "IMAGE_STRUCTURE", "LAYOUT"});
    return layout != nullptr && layout->is_string() &&
           equals_ascii_nocase(layout->get_ref<const std::string&>(), "COG");
}

// No geotransform, a malformed one, or the identity GDAL reports for a plain
// image. Entries that are not numbers count as 0.
bool is_unplaced(const nlohmann::json& gdalinfo) {
    const nlohmann::json* transform = json_at(gdalinfo, {"geoTransform"});
    if (transform == nullptr || !transform->is_array() || transform->size() != 6) return true;
    constexpr std::array<double, 6> identity = {0, 1, 0, 0, 0, 1};
    for (std::size_t i = 0; i < 6; ++i) {
        const nlohmann::json& entry = (*transform)[i];
        const double value = entry.is_number() ? entry.get<double>() : 0.0;
        if (value != identity[i]) return false;
    }
    return true;
}

bool has_ground_control_points(const nlohmann::json& gdalinfo) {
    const nlohmann::json* points = json_at(gdalinfo, {"gcps", "gcpList"});
    return points != nullptr && points->is_array() && !points->empty();
}

// gdalinfo writes the coordinate system of a raster placed by ground control
// points beside the points ("/gcps/coordinateSystem/wkt"), not at the top
// level, so such a raster is read in the system of its points.
std::string raster_wkt(const nlohmann::json& gdalinfo) {
    std::string wkt = gdalinfo_wkt(gdalinfo);
    if (trim_whitespace(wkt).empty() && has_ground_control_points(gdalinfo)) {
        wkt = json_string_at(gdalinfo, {"gcps", "coordinateSystem", "wkt"});
    }
    return wkt;
}

bool is_byte_band(const nlohmann::json& band) {
    const nlohmann::json* type = json_at(band, {"type"});
    return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "Byte";
}

// dataRaster and bandSummary. Pixels are a picture only with three or more
// bands that are all of type Byte.
void read_bands(const nlohmann::json& gdalinfo, InspectResult& result) {
    const nlohmann::json* bands = json_at(gdalinfo, {"bands"});
    if (bands == nullptr || !bands->is_array()) {
        result.dataRaster = true;
        return;
    }
    const std::size_t count = bands->size();
    result.dataRaster = count < 3 || !std::ranges::all_of(*bands, is_byte_band);
    if (count > 0) {
        result.bandSummary =
            std::to_string(count) + "-band " + json_string_at((*bands)[0], {"type"});
    }
}

Validation raster_validation(const std::string& path, std::string_view wkt,
                             const nlohmann::json& gdalinfo) {
    const std::string name = file_name(path);
    // Unplaced first: a coordinate system could not place such an image, so
    // it is not asked for.
    if (is_unplaced(gdalinfo) && !has_ground_control_points(gdalinfo)) {
        return invalid("not_georeferenced",
                       "\u201C" + name +
                           "\u201D isn't georeferenced (no location information). This looks "
                           "like a plain image, not a map.");
    }
    if (trim_whitespace(wkt).empty()) {
        return invalid("no_crs", "\u201C" + name +
                                     "\u201D has no coordinate system. Orvane can't place it on "
                                     "the map. If a .prj/.tfw file came with this image, drop "
                                     "it in too.");
    }
    return ok();
}

}  // namespace

InspectResult raster_result(const std::string& path, std::uint64_t size_bytes,
                            const nlohmann::json& gdalinfo) {
    const std::string wkt = raster_wkt(gdalinfo);
    InspectResult result = result_of_kind(is_cog(gdalinfo) ? "cog" : "geotiff", size_bytes,
                                          raster_validation(path, wkt, gdalinfo));
    result.epsg = epsg_from_wkt(wkt);
    result.crsName = crs_name_from_wkt(wkt);
    if (result.validation.code == "ok") {
        result.outputs = {"cog", "pmtiles"};
        if (auto zooms = raster_zooms(gdalinfo)) {
            result.nativeMaxZoom = static_cast<std::uint32_t>(zooms->max);
            result.minZoomFloor = static_cast<std::uint32_t>(zooms->min);
        }
    }
    read_bands(gdalinfo, result);
    result.rasterBytes = raster_bytes(gdalinfo, size_bytes);
    if (result.dataRaster && result.validation.code == "ok") result.note = reprojection_nodata_note(gdalinfo);
    return result;
}

std::expected<InspectResult, std::string> inspect_raster(const AppHandle& app,
                                                         const std::string& path,
                                                         std::uint64_t size_bytes) {
    auto gdalinfo = gdalinfo_json(app, path, gdal_envs(app));
    // A file GDAL can't read is rejected like any other input, in the words
    // inspect_path gives the engine's text.
    if (!gdalinfo) return result_of_kind("geotiff", size_bytes, invalid("unsupported", gdalinfo.error()));
    return raster_result(path, size_bytes, *gdalinfo);
}

}  // namespace orvane
