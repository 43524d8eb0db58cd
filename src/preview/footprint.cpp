#include "preview/footprint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "base/final_component.hpp"
#include "base/json_lookup.hpp"
#include "base/sqlite.hpp"
#include "base/text_trim.hpp"
#include "engines/gdalinfo_json.hpp"
#include "inspect/assigned_crs.hpp"
#include "inspect/last_error_line.hpp"
#include "inspect/vector_inspect.hpp"
#include "pointcloud/pointcloud_reply.hpp"
#include "tile_packages/package_extent.hpp"
#include "tilesets/discover.hpp"
#include "vector/vector_source.hpp"

namespace orvane::preview {

namespace {

std::int32_t le_i32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

Footprint centred(Bounds b) {
    return Footprint{b, (b.west + b.east) / 2, (b.south + b.north) / 2};
}

std::expected<Footprint, std::string> pmtiles_footprint(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string header(127, '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    auto bounds = pmtiles_header_bounds(header);
    if (!bounds) return Footprint{};
    Footprint f = centred(*bounds);
    f.lon = le_i32(header, 119) / 1e7;
    f.lat = le_i32(header, 123) / 1e7;
    return f;
}

// "west,south,east,north" in degrees, as MBTiles metadata writes bounds;
// nothing unless four finite numbers make an area on the globe.
std::optional<Bounds> parse_bounds_row(std::string_view text) {
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',');
        const std::string part(trim_whitespace(text.substr(0, comma)));
        char* end = nullptr;
        v[i] = std::strtod(part.c_str(), &end);
        if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(v[i])) return std::nullopt;
        if ((comma == std::string_view::npos) != (i == 3)) return std::nullopt;
        if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
    }
    const Bounds b{v[0], v[1], v[2], v[3]};
    if (!(b.west < b.east) || !(b.south < b.north) || b.west < -180 || b.east > 180 || b.south < -90 || b.north > 90) {
        return std::nullopt;
    }
    return b;
}

// An MBTiles says where it lies in its metadata's "bounds" row; one without
// a readable row has no place here.
Footprint mbtiles_footprint(const std::string& path) {
    auto db = open_sqlite(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!db) return Footprint{};
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db->get(), "SELECT value FROM metadata WHERE name = 'bounds'", -1, &raw, nullptr) !=
        SQLITE_OK) {
        return Footprint{};
    }
    const SqliteStmt statement(raw);
    if (sqlite3_step(raw) != SQLITE_ROW) return Footprint{};
    const unsigned char* text = sqlite3_column_text(raw, 0);
    if (text == nullptr) return Footprint{};
    auto bounds = parse_bounds_row(reinterpret_cast<const char*>(text));
    return bounds ? centred(*bounds) : Footprint{};
}

// A raster's place is its extent in degrees, read in the coordinate system
// assigned on its card where it has none of its own.
std::expected<Footprint, std::string> raster_footprint(const AppHandle& app, const std::string& path,
                                                      const std::optional<std::string>& assign_crs) {
    auto source = raster_source(app, path, assign_crs);
    if (!source) return std::unexpected(source.error());
    auto document = gdalinfo_json(app, source->path(), gdal_envs(app));
    if (!document) return std::unexpected(document.error());
    auto bounds = gdalinfo_wgs84_bounds(*document);
    if (!bounds) return Footprint{};
    return centred(*bounds);
}

// A tileset's place is its root's position and the area its bounding
// volume covers; a local one has neither.
Footprint tileset_footprint(const std::string& path) {
    auto info = tilesets::discover(path);
    if (!info || !info->location) return Footprint{};
    return Footprint{info->footprint, info->location->longitude, info->location->latitude};
}

// A cloud's place is where its inspection puts it: the centre and the area
// of its header's bounds. A cloud without a coordinate system (and none
// assigned) has none.
std::expected<Footprint, std::string> cloud_footprint(const AppHandle& app, const std::string& path,
                                                     const std::optional<std::string>& assign_crs) {
    auto reply = run_pointcloud_inspect(app, path, assign_crs);
    if (!reply) return std::unexpected("the point cloud could not be read: " + last_error_line(reply.error()));
    const auto document = nlohmann::json::parse(trim_whitespace(*reply), nullptr, false);
    if (const nlohmann::json* error = json_at(document, {"error"}); error && error->is_string()) {
        return std::unexpected("the point cloud could not be read: " + error->get<std::string>());
    }
    const CloudFacts facts = read_cloud_facts(document);
    if (!facts.location) return Footprint{};
    return Footprint{facts.bounds, facts.location->longitude, facts.location->latitude};
}

}  // namespace

std::expected<Bounds, std::string> pmtiles_header_bounds(std::string_view header) {
    if (header.size() < 127 || header.substr(0, 7) != "PMTiles" || header[7] != 3) {
        return std::unexpected("not a version 3 PMTiles header");
    }
    Bounds b{le_i32(header, 102) / 1e7, le_i32(header, 106) / 1e7, le_i32(header, 110) / 1e7,
             le_i32(header, 114) / 1e7};
    if (!(b.west < b.east) || !(b.south < b.north)) return std::unexpected("the header holds no bounds");
    return b;
}

std::optional<Bounds> gdalinfo_wgs84_bounds(const nlohmann::json& document) {
    if (!document.is_object()) return std::nullopt;
    auto extent = document.find("wgs84Extent");
    if (extent == document.end() || !extent->is_object()) return std::nullopt;
    auto rings = extent->find("coordinates");
    if (rings == extent->end() || !rings->is_array()) return std::nullopt;
    Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto& ring : *rings) {
        if (!ring.is_array()) continue;
        for (const auto& point : ring) {
            if (!point.is_array() || point.size() < 2 || !point[0].is_number() || !point[1].is_number()) continue;
            double lon = point[0].get<double>(), lat = point[1].get<double>();
            b.west = std::min(b.west, lon);
            b.east = std::max(b.east, lon);
            b.south = std::min(b.south, lat);
            b.north = std::max(b.north, lat);
        }
    }
    if (!(b.west <= b.east) || !(b.south <= b.north)) return std::nullopt;
    return b;
}

namespace {

// A tile package's place is the extent its item description gives; a .tpkx
// without one is placed by the extent GDAL reads from its root.json.
std::expected<Footprint, std::string> package_footprint(const AppHandle& app, const std::string& path,
                                                       const std::string& ext) {
    if (auto archive = tile_packages::open_archive(path)) {
        if (auto own = tile_packages::package_extent(*archive, "." + ext)) {
            return centred(Bounds{own->west, own->south, own->east, own->north});
        }
    }
    if (ext == "tpkx") return raster_footprint(app, path, std::nullopt);
    return Footprint{};
}

// Vector data's place is the extent of its layers, as its inspection reads
// it (in the coordinate system assigned on its card where it has none).
std::expected<Footprint, std::string> vector_footprint(const AppHandle& app, const std::string& path,
                                                      const std::string& ext,
                                                      const std::optional<std::string>& assign_crs) {
    auto extent = vector_extent(app, path, ext, assign_crs);
    if (!extent) return std::unexpected(extent.error());
    Footprint f{std::nullopt, extent->lon, extent->lat};
    if (extent->bounds) {
        const auto& b = *extent->bounds;
        f.bounds = Bounds{b[0], b[1], b[2], b[3]};
    }
    return f;
}

}  // namespace

std::expected<Footprint, std::string> locate(const AppHandle& app, const std::string& path,
                                             const std::optional<std::string>& assign_crs) {
    std::string ext = lower_extension(path);
    if (ext == "pmtiles") return pmtiles_footprint(path);
    if (ext == "tif" || ext == "tiff") return raster_footprint(app, path, assign_crs);
    if (ext == "tpk" || ext == "tpkx") return package_footprint(app, path, ext);
    if (ext == "mbtiles") return mbtiles_footprint(path);
    if (ext == "las" || ext == "laz") return cloud_footprint(app, path, assign_crs);
    std::error_code error;
    const bool file = !std::filesystem::is_directory(path, error);
    if (file && (is_vector_extension(ext) || (ext == "zip" && zip_holds_shapefile(path)) ||
                 (ext == "json" && json_is_geojson(path)))) {
        return vector_footprint(app, path, ext, assign_crs);
    }
    if (ext == "zip" || ext == "3tz" || std::filesystem::is_directory(path, error)) return tileset_footprint(path);
    return Footprint{};
}

nlohmann::ordered_json to_json(const Footprint& footprint) {
    nlohmann::ordered_json j;
    if (footprint.bounds) {
        const Bounds& b = *footprint.bounds;
        j["bounds"] = {{"west", b.west}, {"south", b.south}, {"east", b.east}, {"north", b.north}};
    } else {
        j["bounds"] = nullptr;
    }
    if (footprint.lon && footprint.lat) {
        j["location"] = {{"lon", *footprint.lon}, {"lat", *footprint.lat}};
    } else {
        j["location"] = nullptr;
    }
    return j;
}

}  // namespace orvane::preview
