#include "engines/gdalinfo_json.hpp"

#include <string_view>

#include "base/json_lookup.hpp"
#include "base/text_trim.hpp"
#include "engines/pick_error.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

namespace {

// GDAL reports a failure as an "ERROR n: ..." line, which says what went
// wrong; gdalinfo's own closing line ("gdalinfo failed - unable to open ...")
// only repeats that it did. The last such report, else pick_error's line.
std::string gdal_error_line(std::string_view text) {
    std::string_view report;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trim_whitespace(rest.substr(0, end));
        if (line.starts_with("ERROR ")) report = line;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return report.empty() ? pick_error(text, "") : std::string(report);
}

}  // namespace

std::expected<nlohmann::json, std::string> gdalinfo_json(const AppHandle& app, const std::string& path,
                                                         const Envs& envs) {
    return gdalinfo_json(app, path, envs, {});
}

std::expected<nlohmann::json, std::string> gdalinfo_json(const AppHandle& app, const std::string& path,
                                                         const Envs& envs, const std::vector<std::string>& options) {
    std::vector<std::string> args{"-json"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(engine_path_arg(path));
    auto text = run_capture(gdal_bin(app, "gdalinfo"), args, envs);
    if (!text) return std::unexpected("gdalinfo failed: " + gdal_error_line(text.error()));
    try {
        return nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string("could not parse gdalinfo output: ") + error.what());
    }
}

std::string gdalinfo_wkt(const nlohmann::json& document) {
    return json_string_at(document, {"coordinateSystem", "wkt"});
}

}  // namespace orvane
