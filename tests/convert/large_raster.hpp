#pragma once
// A raster large enough that its engines run for a while, made with the real
// gdal_translate by resampling a sample RGB raster to size x size pixels.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/app_handle.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane::testing {

inline void make_large_raster(const std::filesystem::path& target, int size) {
    const AppHandle app(std::filesystem::path(ORVANE_RESOURCES));
    const std::string sample =
        (std::filesystem::path(ORVANE_SHARED_DATA) / "geotiff" / "RGB.byte.tif").string();
    auto made = run_capture(gdal_bin(app, "gdal_translate"),
                            {"-outsize", std::to_string(size), std::to_string(size), sample,
                             target.string()},
                            gdal_envs(app));
    if (!made) throw std::runtime_error("cannot make a large raster: " + made.error());
}

}  // namespace orvane::testing
