#include "inspect/vector_inspect.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>

#include "base/ascii_case.hpp"
#include "base/final_component.hpp"
#include "base/sqlite.hpp"
#include "base/utf8.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "inspect/group_thousands.hpp"
#include "inspect/last_error_line.hpp"
#include "inspect/location_text.hpp"
#include "inspect/wkt_names.hpp"
#include "tilesets/open_zip.hpp"
#include "vector/vector_layers.hpp"
#include "vector/vector_source.hpp"

namespace orvane {

namespace {

const std::string kLonLatNote = "Read as longitude and latitude in WGS 84: the file names no coordinate system.";

std::string quoted(const std::string& path) { return "\u201C" + file_name(path) + "\u201D"; }

bool exists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

// The companion of a Shapefile with `extension` in either case, or nothing.
std::optional<std::string> missing_companion(const std::string& path) {
    const std::string base = path.substr(0, path.size() - 3);
    for (const char* extension : {"shx", "dbf"}) {
        std::string upper = extension;
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        if (!exists(base + extension) && !exists(base + upper)) return file_name(base + extension);
    }
    return std::nullopt;
}

// A GeoPackage whose contents are tiles or coverages only.
bool gpkg_holds_rasters(const std::string& path) {
    auto db = open_sqlite(path, SQLITE_OPEN_READONLY);
    if (!db) return false;
    sqlite3_stmt* raw = nullptr;
    const char* sql = "SELECT count(*) FROM gpkg_contents WHERE data_type IN ('tiles', '2d-gridded-coverage')";
    if (sqlite3_prepare_v2(db->get(), sql, -1, &raw, nullptr) != SQLITE_OK) return false;
    SqliteStmt statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int64(raw, 0) > 0;
}

struct Place {
    double latitude = 0.0;
    double longitude = 0.0;
};

bool is_geographic(const std::string& wkt) {
    return wkt.starts_with("GEOGCRS") || wkt.starts_with("GEOGCS") || wkt.starts_with("GEODCRS");
}

std::array<double, 4> union_extent(const std::vector<VectorLayer>& layers) {
    std::array<double, 4> all = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const VectorLayer& layer : layers) {
        if (!layer.extent) continue;
        all[0] = std::min(all[0], (*layer.extent)[0]);
        all[1] = std::min(all[1], (*layer.extent)[1]);
        all[2] = std::max(all[2], (*layer.extent)[2]);
        all[3] = std::max(all[3], (*layer.extent)[3]);
    }
    return all;
}

using LonLat = std::array<double, 2>;

constexpr double kGlobeSlack = 0.5;

bool on_globe(const std::array<double, 4>& extent) {
    return extent[0] >= -180 - kGlobeSlack && extent[2] <= 180 + kGlobeSlack && extent[1] >= -90 - kGlobeSlack &&
           extent[3] <= 90 + kGlobeSlack;
}

// Points in `crs` as longitude and latitude, carried over by ogr2ogr (a
// multipoint given as GeoJSON text, written as GeoJSON). Nothing when one
// lies off the globe.
std::optional<std::vector<LonLat>> in_degrees(const AppHandle& app, const std::vector<LonLat>& points,
                                              const std::string& crs) {
    std::string geometry = "{\"type\":\"MultiPoint\",\"coordinates\":[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        char point[96];
        std::snprintf(point, sizeof point, "%s[%.17g,%.17g]", i ? "," : "", points[i][0], points[i][1]);
        geometry += point;
    }
    geometry += "]}";
    auto text = run_capture_both(gdal_bin(app, "ogr2ogr"),
                                 {"-f", "GeoJSON", "/vsistdout/", "-s_srs", crs, "-t_srs", "EPSG:4326", "-lco",
                                  "RFC7946=YES", geometry},
                                 gdal_envs(app));
    if (!text) return std::nullopt;
    const std::size_t at = text->find("\"coordinates\"");
    if (at == std::string::npos) return std::nullopt;
    static const std::regex pair(R"re(\[\s*([-0-9.eE+]+)\s*,\s*([-0-9.eE+]+))re");
    std::vector<LonLat> found;
    for (auto it = std::sregex_iterator(text->begin() + static_cast<std::ptrdiff_t>(at), text->end(), pair);
         it != std::sregex_iterator(); ++it) {
        const double lon = std::strtod((*it)[1].str().c_str(), nullptr);
        const double lat = std::strtod((*it)[2].str().c_str(), nullptr);
        if (!std::isfinite(lon) || !std::isfinite(lat) || std::abs(lat) > 90 || std::abs(lon) > 180) return std::nullopt;
        found.push_back({lon, lat});
    }
    if (found.size() != points.size()) return std::nullopt;
    return found;
}

// The extent's middle in longitude and latitude: read as such in a
// geographic system, otherwise carried over by ogr2ogr. Nothing when it lies
// off the globe.
std::optional<Place> centre_of(const AppHandle& app, const std::array<double, 4>& extent, const std::string& crs) {
    const double x = (extent[0] + extent[2]) / 2, y = (extent[1] + extent[3]) / 2;
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    if (is_geographic(crs) || crs == "EPSG:4326") {
        if (!on_globe(extent)) return std::nullopt;
        return Place{y, x};
    }
    auto centre = in_degrees(app, {{x, y}}, crs);
    if (!centre) return std::nullopt;
    return Place{(*centre)[0][1], (*centre)[0][0]};
}

// A GeoJSON sequence larger than this is summarised from its first part:
// GDAL reads a whole sequence to learn its fields, seconds for a large one.
constexpr std::uint64_t kSequenceSampleBytes = 8u << 20;

// The length of the file's first part that ends at a line end, when the
// file is larger than the sample and has one in it.
std::optional<std::uint64_t> sample_length(const std::string& path, std::uint64_t size_bytes) {
    if (size_bytes <= kSequenceSampleBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::string head(kSequenceSampleBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t end = head.rfind('\n');
    if (end == std::string::npos) return std::nullopt;
    return end + 1;
}

// Two significant figures: an estimate says no more than it knows.
std::uint64_t rounded_estimate(double value) {
    if (value < 100) return static_cast<std::uint64_t>(std::llround(value));
    const double unit = std::pow(10.0, std::floor(std::log10(value)) - 1);
    return static_cast<std::uint64_t>(std::llround(value / unit) * unit);
}

// The counts of layers summarised from the first `sampled` bytes of a file
// of `size_bytes`, scaled to the whole file as estimates.
void estimate_counts(std::vector<VectorLayer>& layers, std::uint64_t sampled, std::uint64_t size_bytes) {
    for (VectorLayer& layer : layers) {
        if (!layer.feature_count) continue;
        const double share = static_cast<double>(size_bytes) / static_cast<double>(sampled);
        layer.feature_count = rounded_estimate(static_cast<double>(*layer.feature_count) * share);
        layer.count_estimated = true;
    }
}

InspectResult refused(const std::string& path, std::uint64_t size, std::string code, std::string message) {
    return result_of_kind("vector", size, invalid(std::move(code), std::move(message)));
}

std::vector<LayerSummary> summaries(const std::vector<VectorLayer>& layers) {
    std::vector<LayerSummary> all;
    for (const VectorLayer& layer : layers) {
        all.push_back({layer.name, layer.geometry_type, layer.feature_count, layer.count_estimated});
    }
    return all;
}

// "1 layer · 177 features", "… · about 1,000,000 features" where a count
// is an estimate; only the layers where a count is unknown.
std::string layers_text(const std::vector<VectorLayer>& layers) {
    std::string text = layers.size() == 1 ? "1 layer" : std::to_string(layers.size()) + " layers";
    std::uint64_t features = 0;
    bool estimated = false;
    for (const VectorLayer& layer : layers) {
        if (!layer.feature_count) return text;
        features += *layer.feature_count;
        estimated = estimated || layer.count_estimated;
    }
    return text + " \u00B7 " + (estimated ? "about " : "") + group_thousands(features) +
           (features == 1 ? " feature" : " features");
}

bool all_empty(const std::vector<VectorLayer>& layers) {
    for (const VectorLayer& layer : layers) {
        if (!layer.feature_count || *layer.feature_count > 0) return false;
    }
    return true;
}

std::string first_crs(const std::vector<VectorLayer>& layers) {
    for (const VectorLayer& layer : layers) {
        if (!layer.wkt.empty()) return layer.wkt;
    }
    return {};
}

}  // namespace

bool zip_holds_shapefile(const std::string& path) {
    auto reader = tilesets::open_zip(path);
    if (!reader) return false;
    bool shapefile = false;
    for (const zip::Entry& entry : reader->entries()) {
        const std::string name = entry.name;
        if (auto last = final_component(name); last && *last == "tileset.json") return false;
        if (lower_extension(name) == "shp") shapefile = true;
    }
    return shapefile;
}

std::vector<std::string> vector_read_options(const std::string& path, const std::string& extension) {
    bool unmarked_utf8 = false;
    if (extension == "zip") {
        if (auto reader = tilesets::open_zip(path)) {
            for (const zip::Entry& entry : reader->entries()) {
                const bool ascii = std::ranges::all_of(entry.name, [](char c) { return (c & 0x80) == 0; });
                if ((entry.flags & zip::flag_utf8) != 0 || ascii) continue;
                if (!is_valid_utf8(entry.name)) {
                    unmarked_utf8 = false;
                    break;
                }
                unmarked_utf8 = true;
            }
        }
    }
    return vector_open_options(extension, unmarked_utf8);
}

bool read_as_lon_lat(const InspectResult& result) { return result.kind == "vector" && result.note == kLonLatNote; }

bool json_is_geojson(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char head[4096];
    file.read(head, sizeof head);
    const std::string text(head, static_cast<std::size_t>(file.gcount()));
    static const std::regex geojson(
        R"re("type"\s*:\s*"(FeatureCollection|Feature|Point|MultiPoint|LineString|MultiLineString|Polygon|MultiPolygon|GeometryCollection)")re");
    return text.find("\"asset\"") == std::string::npos && std::regex_search(text, geojson);
}

std::expected<VectorExtent, std::string> vector_extent(const AppHandle& app, const std::string& path,
                                                      const std::string& extension,
                                                      const std::optional<std::string>& assign_crs) {
    auto summary = ogrinfo_summary(app, vector_dataset(path, extension), vector_read_options(path, extension));
    if (!summary) {
        return std::unexpected("GDAL can't read " + quoted(path) + " as vector data: " + last_error_line(summary.error()));
    }
    std::vector<VectorLayer> layers = vector_layers(*summary);
    std::string crs = first_crs(layers);
    if (crs.empty() && assign_crs) crs = *assign_crs;
    if (crs.empty() && extension == "csv") crs = "EPSG:4326";
    const std::array<double, 4> e = union_extent(layers);
    if (crs.empty() || !std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2]) || !std::isfinite(e[3])) {
        return VectorExtent{};
    }
    if (is_geographic(crs) || crs == "EPSG:4326") {
        if (!on_globe(e)) return VectorExtent{};
        const std::array<double, 4> clamped = {std::max(e[0], -180.0), std::max(e[1], -90.0), std::min(e[2], 180.0),
                                               std::min(e[3], 90.0)};
        return VectorExtent{clamped, (clamped[0] + clamped[2]) / 2, (clamped[1] + clamped[3]) / 2};
    }
    // The corners and the middle: near enough for a projected extent's outline.
    auto points = in_degrees(app,
                             {{e[0], e[1]}, {e[2], e[1]}, {e[2], e[3]}, {e[0], e[3]},
                              {(e[0] + e[2]) / 2, (e[1] + e[3]) / 2}},
                             crs);
    if (!points) return VectorExtent{};
    std::array<double, 4> bounds = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < 4; ++i) {
        bounds[0] = std::min(bounds[0], (*points)[i][0]);
        bounds[1] = std::min(bounds[1], (*points)[i][1]);
        bounds[2] = std::max(bounds[2], (*points)[i][0]);
        bounds[3] = std::max(bounds[3], (*points)[i][1]);
    }
    return VectorExtent{bounds, (*points)[4][0], (*points)[4][1]};
}

InspectResult inspect_vector(const AppHandle& app, const std::string& path, const std::string& extension,
                             std::uint64_t size_bytes, const std::optional<std::string>& assign_crs) {
    if (extension == "shp") {
        if (auto missing = missing_companion(path)) {
            return refused(path, size_bytes, "unsupported",
                           quoted(path) + " needs its \u201C" + *missing +
                               "\u201D beside it: a Shapefile is read with its .shx and .dbf files.");
        }
    }
    const std::string raster_tiles = quoted(path) + " holds raster tiles, not vector layers: export them as a "
                                                    "GeoTIFF or MBTiles to convert them.";
    const std::optional<std::uint64_t> sampled =
        is_geojson_sequence(extension) ? sample_length(path, size_bytes) : std::nullopt;
    const std::string dataset =
        sampled ? "/vsisubfile/0_" + std::to_string(*sampled) + "," + path : vector_dataset(path, extension);
    auto summary = ogrinfo_summary(app, dataset, vector_read_options(path, extension));
    if (!summary && extension == "gpkg" && gpkg_holds_rasters(path)) {
        return refused(path, size_bytes, "unsupported", raster_tiles);
    }
    if (!summary) {
        return refused(path, size_bytes, "unsupported",
                       "GDAL can't read " + quoted(path) + " as vector data: " + last_error_line(summary.error()));
    }
    std::vector<VectorLayer> layers;
    for (VectorLayer& layer : vector_layers(*summary)) {
        if (!layer.geometry_type.empty() && layer.geometry_type != "None") layers.push_back(std::move(layer));
    }
    if (layers.empty()) {
        if (extension == "gpkg" && gpkg_holds_rasters(path)) {
            return refused(path, size_bytes, "unsupported", raster_tiles);
        }
        return refused(path, size_bytes, "unsupported", quoted(path) + " holds no vector layers with geometries.");
    }
    if (all_empty(layers)) return refused(path, size_bytes, "unsupported", quoted(path) + " holds no features.");
    if (sampled) {
        estimate_counts(layers, *sampled, size_bytes);
        layers.front().name = geojson_sequence_layer(path);
    }

    std::string crs = first_crs(layers);
    std::string note;
    if (crs.empty() && assign_crs) {
        crs = *assign_crs;
        note = "Read in " + *assign_crs + ", the coordinate system given to it.";
    } else if (crs.empty() && extension == "csv") {
        crs = "EPSG:4326";
        note = kLonLatNote;
    }
    InspectResult result = result_of_kind("vector", size_bytes, ok());
    result.layers = summaries(layers);
    result.note = note;
    if (crs.empty()) {
        result.validation = invalid("no_crs", quoted(path) +
                                                  " has no coordinate system. Orvane can't place it on the "
                                                  "map. If a .prj file came with this data, drop it in too.");
        return result;
    }
    if (crs.starts_with("EPSG:")) {
        result.epsg = static_cast<std::uint32_t>(std::strtoul(crs.c_str() + 5, nullptr, 10));
        result.crsName = crs == "EPSG:4326" ? "WGS 84" : crs;
    } else {
        result.epsg = epsg_from_wkt(crs);
        result.crsName = crs_name_from_wkt(crs);
    }
    const std::optional<Place> place = centre_of(app, union_extent(layers), crs);
    if (!place && note == kLonLatNote) {
        // x/y of a projected system, read as longitude and latitude for want
        // of a name: the card asks for the system as for any file without one.
        result.note.clear();
        result.epsg.reset();
        result.crsName.clear();
        result.validation = invalid("no_crs", quoted(path) +
                                                  " names no coordinate system, and its x and y are not longitude "
                                                  "and latitude. Orvane can't place it on the map: give the "
                                                  "coordinate system they are in.");
        return result;
    }
    if (!place) {
        result.validation = invalid("unsupported", quoted(path) +
                                                       "'s features lie off the globe in its coordinate system; "
                                                       "it may name the wrong one.");
        return result;
    }
    result.outputs = {"pmtiles"};
    result.crsName = named_location(result.crsName, place->latitude, place->longitude);
    result.detail = layers_text(layers);
    return result;
}

}  // namespace orvane
