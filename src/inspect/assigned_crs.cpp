#include "inspect/assigned_crs.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/work_folder.hpp"
#include "engines/engine_paths.hpp"
#include "engines/pick_error.hpp"
#include "engines/step_runner.hpp"
#include "engines/gdalinfo_json.hpp"
#include "inspect/raster_inspect.hpp"

namespace orvane {

namespace {

// The virtual raster's coordinate system is heights alone (no place on the
// ground): its WKT starts with a vertical system.
bool vertical_only(const std::string& vrt_path) {
    std::ifstream in(vrt_path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto srs = text.find("<SRS");
    const auto start = srs == std::string::npos ? srs : text.find('>', srs);
    if (start == std::string::npos) return false;
    const std::string_view wkt = std::string_view(text).substr(start + 1);
    return wkt.starts_with("VERTCRS[") || wkt.starts_with("VERT_CS[");
}

// Why no virtual raster was made: the coordinate system itself is refused
// (a code GDAL does not know, heights alone), or GDAL could not read the file.
struct VrtFailure {
    std::string text;
    bool crs_refused = false;
};

// A virtual raster in `folder`: the file (by its absolute path, the folder
// is elsewhere) with the coordinate system added.
std::expected<std::string, VrtFailure> virtual_raster(const AppHandle& app, const std::string& path,
                                                      const std::string& crs,
                                                      const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::string vrt_path = (folder / "assigned.vrt").string();
    auto vrt = run_capture(gdal_bin(app, "gdal_translate"),
                           {"-q", "-of", "VRT", "-a_srs", crs,
                            engine_path_arg(ec ? path : absolute.string()), vrt_path},
                           gdal_envs(app));
    if (vrt) {
        if (vertical_only(vrt_path)) {
            return std::unexpected(VrtFailure{
                crs + " is a vertical coordinate system: give the horizontal one the raster is placed in", true});
        }
        return vrt_path;
    }
    if (vrt.error().find("SRS definition") != std::string::npos ||
        vrt.error().find("crs not found") != std::string::npos) {
        return std::unexpected(
            VrtFailure{"unknown coordinate system: " + crs + " is not in GDAL's EPSG database", true});
    }
    return std::unexpected(VrtFailure{"gdal_translate failed: " + pick_error(vrt.error(), "")});
}

std::expected<WorkFolder, std::string> private_folder() {
    std::error_code ec;
    return WorkFolder::create(std::filesystem::temp_directory_path(ec), "inspect");
}

}  // namespace

std::expected<RasterSource, std::string> raster_source(const AppHandle& app, const std::string& path,
                                                       const std::optional<std::string>& crs) {
    if (!crs) return RasterSource(path);
    auto folder = private_folder();
    if (!folder) return std::unexpected(folder.error());
    auto vrt = virtual_raster(app, path, *crs, folder->path());
    if (!vrt) return std::unexpected(vrt.error().text);
    return RasterSource(*vrt, std::move(*folder));
}

std::optional<std::string> assigned_crs_refusal(const AppHandle& app, const std::string& path,
                                                const std::string& crs) {
    auto folder = private_folder();
    if (!folder) return std::nullopt;
    auto vrt = virtual_raster(app, path, crs, folder->path());
    if (!vrt && vrt.error().crs_refused) return vrt.error().text;
    return std::nullopt;
}

std::string assigned_crs_note(const std::string& crs) {
    return "Coordinate system assigned: " + crs + " (the file itself is unchanged).";
}

std::expected<InspectResult, std::string> inspect_raster_with_crs(const AppHandle& app,
                                                                  const std::string& path,
                                                                  std::uint64_t size_bytes,
                                                                  const std::string& crs) {
    auto own = gdalinfo_json(app, path, gdal_envs(app));
    if (!own) return std::unexpected(own.error());
    auto source = raster_source(app, path, crs);
    if (!source) return std::unexpected(source.error());
    auto placed = gdalinfo_json(app, source->path(), gdal_envs(app));
    if (!placed) return std::unexpected(placed.error());
    // The file's own layout (cloud-optimized or not) is not the virtual raster's.
    if (own->contains("metadata")) (*placed)["metadata"] = (*own)["metadata"];
    else placed->erase("metadata");
    InspectResult result = raster_result(path, size_bytes, *placed);
    const std::string assigned = assigned_crs_note(crs);
    result.note = result.note.empty() ? assigned : assigned + " " + result.note;
    result.assignedCrs = crs;
    return result;
}

}  // namespace orvane
