#include "inspect/gdalinfo_call.hpp"

#include "base/json_lookup.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

std::expected<std::string, std::string> run_gdalinfo(const AppHandle& app,
                                                     const std::string& path) {
    return run_capture(gdal_bin(app, "gdalinfo"), {"-json", engine_path_arg(path)}, gdal_envs(app));
}

std::string gdalinfo_wkt(const nlohmann::json& document) {
    return json_string_at(document, {"coordinateSystem", "wkt"});
}

}  // namespace orvane
