#include "inspect/inspect_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "base/final_component.hpp"
#include "engines/failure_sentence.hpp"
#include "inspect/assigned_crs.hpp"
#include "inspect/input_kind.hpp"
#include "inspect/mbtiles_inspect.hpp"
#include "inspect/pointcloud_inspect.hpp"
#include "inspect/prj_crs.hpp"
#include "inspect/raster_inspect.hpp"
#include "inspect/special_file.hpp"
#include "inspect/tileset_inspect.hpp"
#include "inspect/tpk_inspect.hpp"
#include "inspect/tpkx_inspect.hpp"
#include "inspect/vector_inspect.hpp"
#include "vector/shapefile_parts.hpp"
#include "vector/vector_source.hpp"

namespace orvane {

namespace {

// One metadata query, following symbolic links: the size (0 when the query
// fails) and whether the path is a directory.
struct PathFacts {
    std::uint64_t size = 0;
    bool is_directory = false;
    bool missing = false;  // nothing at all is at the path
};

// A path with a NUL byte in it names no file (the system would see only the
// part before the NUL).
PathFacts path_facts(const std::string& path) {
    if (path.find('\0') != std::string::npos) return {};
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return {0, false, errno == ENOENT || errno == ENOTDIR};
    return {static_cast<std::uint64_t>(info.st_size), S_ISDIR(info.st_mode), false};
}

std::expected<InspectResult, std::string> inspect_with_crs(const AppHandle& app, const std::string& path,
                                                          const std::string& extension,
                                                          std::uint64_t size, const std::string& crs) {
    if (extension == "tif" || extension == "tiff") return inspect_raster_with_crs(app, path, size, crs);
    if (extension == "las" || extension == "laz") {
        return inspect_pointcloud(app, path, extension, size, crs);
    }
    if (is_vector_extension(extension) || (extension == "zip" && zip_holds_shapefile(path))) {
        return inspect_vector(app, path, extension, size, crs);
    }
    return std::unexpected(
        std::string("a coordinate system can be assigned only to a raster, a point cloud or vector data"));
}

// A raster without a coordinate system of its own is read in the one of the
// .prj beside it, as if the user had assigned that; a .prj that names none
// GDAL knows leaves the raster as it is.
std::expected<InspectResult, std::string> inspect_raster_beside_prj(const AppHandle& app, const std::string& path,
                                                                    std::uint64_t size) {
    auto own = inspect_raster(app, path, size);
    if (!own || own->validation.code != "no_crs") return own;
    const std::optional<std::string> prj = side_prj(path);
    if (!prj) return own;
    auto crs = prj_crs(app, *prj, kEnterOnTheCard);
    if (!crs) return own;
    auto placed = inspect_raster_with_crs(app, path, size, *crs);
    if (!placed || placed->validation.code != "ok") return own;
    // The assigned note starts the note; the rest of it stays.
    placed->note = "Coordinate system taken from \u201C" + file_name(*prj) + "\u201D: " + *crs +
                   " (the file itself is unchanged)." + placed->note.substr(assigned_crs_note(*crs).size());
    return placed;
}

// A rejection in the voice of every failure: the sentence for the text it
// carries when one is known (the text then becomes its detail), and a
// capital letter first.
Validation explained(Validation validation, const std::string& path) {
    if (validation.code == "ok" || !validation.detail.empty()) return validation;
    if (std::optional<std::string> sentence = failure_sentence(validation.message, FailureFacts{file_name(path), "", std::nullopt})) {
        validation.detail = std::exchange(validation.message, std::move(*sentence));
    }
    std::string& message = validation.message;
    if (!message.empty() && message[0] >= 'a' && message[0] <= 'z') message[0] = static_cast<char>(message[0] - 'a' + 'A');
    return validation;
}

std::expected<InspectResult, std::string> dispatch(const AppHandle& app, const std::string& path,
                                                   const std::optional<std::string>& assign_crs) {
    const PathFacts facts = path_facts(path);
    const std::string extension = lower_extension(path);
    const std::uint64_t size = facts.size;

    if (facts.missing) {
        return result_of_kind(kind_of_extension(extension), 0,
                              invalid("unsupported", "\u201C" + file_name(path) + "\u201D does not exist."));
    }
    if (std::optional<std::string> refusal = special_file_refusal(path)) {
        return result_of_kind(kind_of_extension(extension), size, invalid("unsupported", *refusal));
    }
    if (assign_crs) return inspect_with_crs(app, path, extension, size, *assign_crs);
    if (facts.is_directory) {
        return inspect_tileset(path, kind_of_directory(extension), size, true);
    }
    if (extension == "zip") {
        if (zip_holds_shapefile(path)) return inspect_vector(app, path, extension, size);
        return inspect_tileset(path, "tileset-zip", size, false);
    }
    if (extension == "3tz") return inspect_tileset(path, "3tz", size, false);
    if (extension == "json") {
        if (json_is_geojson(path)) return inspect_vector(app, path, extension, size);
        return inspect_tileset(path, "tileset", size, false);
    }
    if (is_vector_extension(extension)) return inspect_vector(app, path, extension, size);
    if (extension == "las" || extension == "laz") {
        return inspect_pointcloud(app, path, extension, size);
    }
    if (extension == "tpk") return inspect_tpk(path, size);
    if (extension == "tpkx") return inspect_tpkx(path, size);
    if (extension == "tif" || extension == "tiff") return inspect_raster_beside_prj(app, path, size);
    if (extension == "mbtiles") return inspect_mbtiles(path, size);
    if (auto part = shapefile_part(path); part && part->only_shapefile) {
        return result_of_kind("unknown", size,
                              invalid("unsupported", "\u201C" + file_name(path) + "\u201D is part of a Shapefile: convert \u201C" +
                                                         part->shapefile + "\u201D instead."));
    }
    return result_of_kind("unknown", size, invalid("unsupported", kUnsupportedType));
}

}  // namespace

std::expected<InspectResult, std::string> inspect_path(const AppHandle& app,
                                                       const std::string& path,
                                                       const std::optional<std::string>& assign_crs) {
    auto result = dispatch(app, path, assign_crs);
    if (result) result->validation = explained(std::move(result->validation), path);
    return result;
}

}  // namespace orvane
