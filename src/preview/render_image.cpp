#include "preview/render_image.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "inspect/gdalinfo_call.hpp"

namespace orvane::preview {

namespace fs = std::filesystem;

namespace {

// A folder only this process can see, removed with its files on every path.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern = (fs::temp_directory_path() / "orvane-map-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;  // mode 0700
    }
    ~PrivateFolder() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::expected<nlohmann::json, std::string> gdalinfo_document(const AppHandle& app, const std::string& path) {
    auto text = run_gdalinfo(app, path);
    if (!text) return std::unexpected(text.error());
    auto document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded()) return std::unexpected("gdalinfo answered no JSON for \u201c" + path + "\u201d");
    return document;
}

bool has_overviews(const nlohmann::json& document) {
    auto bands = document.find("bands");
    if (bands == document.end() || !bands->is_array() || bands->empty()) return false;
    auto overviews = bands->front().find("overviews");
    return overviews != bands->front().end() && overviews->is_array() && !overviews->empty();
}

}  // namespace

std::expected<RenderedImage, std::string> render_image(const AppHandle& app, const std::string& path,
                                                        std::uint64_t size_bytes) {
    auto source = gdalinfo_document(app, path);
    if (!source) return std::unexpected(source.error());
    auto bounds = gdalinfo_wgs84_bounds(*source);
    if (!bounds) return std::unexpected("this raster has no place on the globe: \u201c" + path + "\u201d");
    if (size_bytes > kLargestWithoutOverviews && !has_overviews(*source)) return RenderedImage{{}, *bounds};

    PrivateFolder folder;
    if (folder.path().empty()) return std::unexpected("cannot make a temporary folder for the map picture");
    const fs::path png = folder.path() / "picture.png";
    auto warped = run_capture(gdal_bin(app, "gdalwarp"),
                              {"-q", "-t_srs", "EPSG:3857", "-ts", "512", "0", "-dstalpha", "-of", "PNG",
                               engine_path_arg(path), png.string()},
                              gdal_envs(app));
    if (!warped) return std::unexpected("the map picture could not be made: " + warped.error());
    auto picture = gdalinfo_document(app, png.string());
    if (!picture) return std::unexpected(picture.error());
    auto warped_bounds = gdalinfo_wgs84_bounds(*picture);
    std::ifstream in(png, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str().empty()) return std::unexpected("the map picture could not be read back");
    return RenderedImage{bytes.str(), warped_bounds.value_or(*bounds)};
}

}  // namespace orvane::preview
