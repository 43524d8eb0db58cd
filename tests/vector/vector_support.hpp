#pragma once
// What the vector tests share: the real engines of resources/, the samples
// of the shared data folder, formats made from them with the bundled
// ogr2ogr, and archives read back with tippecanoe-decode.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane::vector_test {

namespace fs = std::filesystem;

inline AppHandle real_app() { return AppHandle(ORVANE_RESOURCES); }

inline fs::path sample(const std::string& relative) {
    return fs::path(ORVANE_SHARED_DATA) / "vector" / relative;
}

inline fs::path natural_earth() { return sample("naturalearth_lowres/naturalearth_lowres.shp"); }

inline bool have_tippecanoe() { return fs::exists(gdal_bin(real_app(), "tippecanoe")); }

// ogr2ogr with `args`; the test fails with GDAL's text when it does.
inline void ogr2ogr(const std::vector<std::string>& args) {
    const AppHandle app = real_app();
    auto run = run_capture(gdal_bin(app, "ogr2ogr"), args, gdal_envs(app));
    ASSERT_TRUE(run) << run.error();
}

inline void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The whole archive as tippecanoe-decode writes it: one FeatureCollection per
// tile (properties zoom, x, y), holding one FeatureCollection per layer.
inline nlohmann::json decoded(const fs::path& pmtiles) {
    const AppHandle app = real_app();
    auto text = run_capture(gdal_bin(app, "tippecanoe-decode"), {pmtiles.string()}, gdal_envs(app));
    if (!text) {
        ADD_FAILURE() << text.error();
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(*text);
}

// The layer names of the archive's tiles.
inline std::set<std::string> tile_layers(const nlohmann::json& decoded) {
    std::set<std::string> names;
    for (const auto& tile : decoded["features"]) {
        for (const auto& layer : tile["features"]) names.insert(layer["properties"]["layer"].get<std::string>());
    }
    return names;
}

// The processes this test process started that are still alive.
inline std::vector<std::string> live_children() {
    std::vector<std::string> alive;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self && state != "Z") alive.push_back(line.substr(0, close + 1));
    }
    return alive;
}

}  // namespace orvane::vector_test
