#include "preview/render_image.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/work_folder.hpp"
#include "engines/engine_paths.hpp"
#include "engines/gdalinfo_json.hpp"
#include "engines/step_runner.hpp"
#include "inspect/assigned_crs.hpp"

namespace orvane::preview {

namespace fs = std::filesystem;

namespace {

bool has_overviews(const nlohmann::json& document) {
    auto bands = document.find("bands");
    if (bands == document.end() || !bands->is_array() || bands->empty()) return false;
    auto overviews = bands->front().find("overviews");
    return overviews != bands->front().end() && overviews->is_array() && !overviews->empty();
}

// The bytes of one pixel of a band of this GDAL type.
std::uint64_t type_bytes(const std::string& type) {
    if (type == "Byte" || type == "Int8") return 1;
    if (type == "UInt16" || type == "Int16" || type == "Float16") return 2;
    if (type == "UInt32" || type == "Int32" || type == "Float32" || type == "CInt16") return 4;
    if (type == "CInt32" || type == "CFloat32" || type == "UInt64" || type == "Int64") return 8;
    if (type == "CFloat64") return 16;
    return 8;  // Float64, and any type yet to come
}

// The pixels' size once decoded: what warping a raster without overviews
// reads, however well its file is compressed.
std::uint64_t decoded_bytes(const nlohmann::json& document) {
    auto size = document.find("size");
    auto bands = document.find("bands");
    if (size == document.end() || !size->is_array() || size->size() != 2 || bands == document.end() ||
        !bands->is_array()) {
        return 0;
    }
    const auto& width = (*size)[0];
    const auto& height = (*size)[1];
    if (!width.is_number_unsigned() || !height.is_number_unsigned()) return 0;
    std::uint64_t pixel = 0;
    for (const auto& band : *bands) {
        auto type = band.find("type");
        pixel += type != band.end() && type->is_string() ? type_bytes(type->get<std::string>()) : 1;
    }
    // Saturates rather than wraps: no real raster comes near 2^64 bytes.
    const long double total = static_cast<long double>(width.get<std::uint64_t>()) *
                              static_cast<long double>(height.get<std::uint64_t>()) * static_cast<long double>(pixel);
    return total >= 1.8e19L ? UINT64_MAX : static_cast<std::uint64_t>(total);
}

}  // namespace

std::expected<RenderedImage, std::string> render_image(const AppHandle& app, const std::string& path,
                                                        std::uint64_t size_bytes,
                                                        const std::optional<std::string>& assign_crs) {
    auto raster = raster_source(app, path, assign_crs);
    if (!raster) return std::unexpected(raster.error());
    auto source = gdalinfo_json(app, raster->path(), gdal_envs(app));
    if (!source) return std::unexpected(source.error());
    auto bounds = gdalinfo_wgs84_bounds(*source);
    if (!bounds) return std::unexpected("this raster has no place on the globe: \u201c" + path + "\u201d");
    const bool large = std::max(size_bytes, decoded_bytes(*source)) > kLargestWithoutOverviews;
    if (large && !has_overviews(*source)) return RenderedImage{{}, *bounds};

    std::error_code ec;
    auto folder = WorkFolder::create(fs::temp_directory_path(ec), "orvane-map");
    if (!folder) return std::unexpected("cannot make a temporary folder for the map picture");
    const fs::path png = folder->file("picture.png");
    auto warped = run_capture(gdal_bin(app, "gdalwarp"),
                              {"-q", "-t_srs", "EPSG:3857", "-ts", "512", "0", "-dstalpha", "-of", "PNG",
                               engine_path_arg(raster->path()), png.string()},
                              gdal_envs(app));
    if (!warped) return std::unexpected("the map picture could not be made: " + warped.error());
    auto picture = gdalinfo_json(app, png.string(), gdal_envs(app));
    if (!picture) return std::unexpected(picture.error());
    auto warped_bounds = gdalinfo_wgs84_bounds(*picture);
    std::ifstream in(png, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str().empty()) return std::unexpected("the map picture could not be read back");
    return RenderedImage{bytes.str(), warped_bounds.value_or(*bounds)};
}

}  // namespace orvane::preview
