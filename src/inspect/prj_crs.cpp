#include "inspect/prj_crs.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "base/final_component.hpp"
#include "base/text_trim.hpp"
#include "base/work_folder.hpp"
#include "engines/gdalinfo_json.hpp"
#include "inspect/wkt_names.hpp"
#include "vector/vector_layers.hpp"

namespace orvane {

namespace {

// A .prj holds one WKT text of a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kLargestPrj = 256 * 1024;

std::string unknown_system(const std::string& prj_path, std::string_view what_to_do) {
    return "\u201C" + file_name(prj_path) + "\u201D doesn't name a coordinate system Orvane knows: " +
           std::string(what_to_do) + ".";
}

// WKT starts with a keyword in capitals and its opening bracket
// ("PROJCS[", "GEOGCRS[", "PROJCRS("). Anything else (a code, a path, a URL
// GDAL would otherwise try to follow) is not taken.
bool looks_like_wkt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || text[i] == '_' || (text[i] >= '0' && text[i] <= '9'))) ++i;
    return i > 0 && i < text.size() && (text[i] == '[' || text[i] == '(');
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

bool write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// The system GDAL reads as the <SRS> of a one-pixel virtual raster, as WKT;
// "" when it reads none.
std::string read_as_raster(const AppHandle& app, const WorkFolder& folder, std::string_view wkt) {
    const std::filesystem::path vrt = folder.file("prj.vrt");
    const std::string text = "<VRTDataset rasterXSize=\"1\" rasterYSize=\"1\"><SRS>" + xml_escaped(wkt) +
                             "</SRS><VRTRasterBand dataType=\"Byte\" band=\"1\"/></VRTDataset>\n";
    if (!write_file(vrt, text)) return "";
    auto info = gdalinfo_json(app, vrt.string(), gdal_envs(app));
    return info ? gdalinfo_wkt(*info) : "";
}

// The 100-byte header of an empty point Shapefile (.shp and .shx alike).
std::string empty_shapefile_header() {
    std::string header(100, '\0');
    header[2] = '\x27';   // file code 9994, big-endian
    header[3] = '\x0A';
    header[27] = '\x32';  // length: 50 sixteen-bit words, big-endian
    header[28] = '\xE8';  // version 1000, little-endian
    header[29] = '\x03';
    header[32] = '\x01';  // shape type 1, point
    return header;
}

// The system GDAL's Shapefile reader makes of the WKT as a .prj: it matches
// the ESRI dialect to the EPSG database. "" when it reads none.
std::string read_as_shapefile(const AppHandle& app, const WorkFolder& folder, std::string_view wkt) {
    const std::string header = empty_shapefile_header();
    if (!write_file(folder.file("probe.shp"), header) || !write_file(folder.file("probe.shx"), header) ||
        !write_file(folder.file("probe.prj"), wkt)) {
        return "";
    }
    auto summary = ogrinfo_summary(app, folder.file("probe.shp").string());
    if (!summary) return "";
    const std::vector<VectorLayer> layers = vector_layers(*summary);
    return layers.empty() ? "" : layers.front().wkt;
}

std::expected<std::string, std::string> read_prj_text(const std::string& prj_path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(prj_path, ec);
    if (ec) return std::unexpected("Couldn't read \u201C" + file_name(prj_path) + "\u201D: " + ec.message() + ".");
    if (size > kLargestPrj) return std::string();
    std::ifstream in(prj_path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("Couldn't read \u201C" + file_name(prj_path) + "\u201D.");
    // A byte-order mark some editors write.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return std::string(trim_whitespace(text));
}

}  // namespace

std::expected<std::string, std::string> prj_crs(const AppHandle& app, const std::string& prj_path,
                                                std::string_view what_to_do) {
    auto wkt = read_prj_text(prj_path);
    if (!wkt) return std::unexpected(wkt.error());
    if (!looks_like_wkt(*wkt)) return std::unexpected(unknown_system(prj_path, what_to_do));
    std::error_code ec;
    auto folder = WorkFolder::create(std::filesystem::temp_directory_path(ec), "prj");
    if (!folder) return std::unexpected(folder.error());
    const std::string as_raster = read_as_raster(app, *folder, *wkt);
    if (trim_whitespace(as_raster).empty()) return std::unexpected(unknown_system(prj_path, what_to_do));
    std::optional<std::uint32_t> code = epsg_from_wkt(as_raster);
    if (!code) code = epsg_from_wkt(read_as_shapefile(app, *folder, *wkt));
    if (!code) return std::unexpected(unknown_system(prj_path, what_to_do));
    return "EPSG:" + std::to_string(*code);
}

std::optional<std::string> side_prj(const std::string& raster_path) {
    const std::filesystem::path raster(raster_path);
    if (!raster.has_extension()) return std::nullopt;
    for (const char* extension : {".prj", ".PRJ", ".Prj"}) {
        std::filesystem::path prj = raster;
        prj.replace_extension(extension);
        std::error_code ec;
        if (std::filesystem::is_regular_file(prj, ec)) return prj.string();
    }
    return std::nullopt;
}

}  // namespace orvane
