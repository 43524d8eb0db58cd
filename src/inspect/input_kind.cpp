#include "inspect/input_kind.hpp"

#include <sys/stat.h>

#include "base/final_component.hpp"
#include "vector/vector_source.hpp"

namespace orvane {

const std::string kUnsupportedType =
    "Unsupported file type. Expected GeoTIFF/TIFF, COG, MBTiles, an Esri .tpk/.tpkx tile "
    "package, a 3D Tiles tileset (folder, .zip or .3tz), a LAS/LAZ point cloud, or vector data "
    "(GeoPackage, Shapefile, GeoJSON, FlatGeobuf, KML, GPX, CSV, .osm.pbf).";

std::string kind_of_directory(const std::string& extension) {
    if (extension == "3tz") return "3tz";
    if (extension == "zip") return "tileset-zip";
    return "tileset";
}

std::string kind_of_extension(const std::string& extension) {
    if (extension == "tif" || extension == "tiff") return "geotiff";
    if (extension == "zip") return "tileset-zip";
    if (extension == "json") return "tileset";
    for (const char* kind : {"mbtiles", "tpk", "tpkx", "3tz", "las", "laz"}) {
        if (extension == kind) return kind;
    }
    if (is_vector_extension(extension)) return "vector";
    return "unknown";
}

std::optional<std::string> kind_mismatch(const std::string& path, const std::string& kind) {
    struct stat info {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    const std::string extension = lower_extension(path);
    const std::string found = S_ISDIR(info.st_mode) ? kind_of_directory(extension) : kind_of_extension(extension);
    if (found == "unknown") return kUnsupportedType;
    // Kinds that take the same chain and read the file by its content.
    if (kind == found || (found == "geotiff" && kind == "cog")) return std::nullopt;
    // A .zip or .json is vector data or a tileset by its content.
    if (kind == "vector" && (extension == "zip" || extension == "json") && !S_ISDIR(info.st_mode)) return std::nullopt;
    if ((found == "las" || found == "laz") && (kind == "las" || kind == "laz")) return std::nullopt;
    return "\u201C" + file_name(path) + "\u201D is read as " + found + ", not as " + kind + ".";
}

}  // namespace orvane
