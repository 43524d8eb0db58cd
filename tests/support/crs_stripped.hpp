#pragma once
// A GeoTIFF that keeps its placement on the ground but has lost its
// coordinate system, made with the real GDAL tools: GDAL refuses to strip one
// directly, so the raster goes through a virtual raster whose SRS is cut out.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/app_handle.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane::testing {

// Writes `target` from `source`; `scratch` holds the virtual raster meanwhile.
inline void write_without_crs(const AppHandle& app, const std::filesystem::path& source,
                              const std::filesystem::path& target, const std::filesystem::path& scratch) {
    const std::filesystem::path vrt = scratch / "without-crs.vrt";
    auto made = run_capture(gdal_bin(app, "gdal_translate"), {"-q", "-of", "VRT", source.string(), vrt.string()},
                            gdal_envs(app));
    if (!made) throw std::runtime_error(made.error());
    std::stringstream read;
    read << std::ifstream(vrt).rdbuf();
    std::string text = read.str();
    const auto start = text.find("<SRS");
    if (start == std::string::npos) throw std::runtime_error("the virtual raster has no SRS to cut out");
    text.erase(start, text.find("</SRS>", start) + 6 - start);
    std::ofstream(vrt, std::ios::trunc) << text;
    made = run_capture(gdal_bin(app, "gdal_translate"), {"-q", vrt.string(), target.string()}, gdal_envs(app));
    std::filesystem::remove(vrt);
    if (!made) throw std::runtime_error(made.error());
}

}  // namespace orvane::testing
