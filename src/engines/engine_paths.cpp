#include "engines/engine_paths.hpp"

#include <cstdlib>

#include "base/utf8.hpp"
#include "engines/private_cache.hpp"

namespace orvane {

namespace {

std::string inherited_library_path() {
    const char* value = std::getenv("LD_LIBRARY_PATH");
    if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return {};
    return value;
}

}  // namespace

std::filesystem::path engine_dir(const AppHandle& app) { return app.resource_dir() / "binaries"; }

std::filesystem::path gdal_bin(const AppHandle& app, std::string_view tool) {
    return engine_dir(app) / "gdal" / "bin" / tool;
}

std::filesystem::path pmtiles_bin(const AppHandle& app) { return engine_dir(app) / "pmtiles"; }

std::filesystem::path py3d_python(const AppHandle& app) {
    return engine_dir(app) / "py3d" / "bin" / "python3";
}

Envs gdal_envs(const AppHandle& app) {
    const std::filesystem::path gdal = engine_dir(app) / "gdal";
    // Native bytes: the environment is bytes, and a lossy spelling would name
    // another folder.
    const std::string proj = (gdal / "share" / "proj").string();
    std::string library_path = (gdal / "lib").string();
    if (std::string inherited = inherited_library_path(); !inherited.empty()) {
        library_path += ":" + inherited;
    }
    return {
        {"PROJ_DATA", proj},
        {"PROJ_LIB", proj},
        {"GDAL_DATA", (gdal / "share" / "gdal").string()},
        {"LD_LIBRARY_PATH", library_path},
    };
}

Envs py3d_envs() {
    // numba unpickles its cache index: only a folder no one else can write is
    // given. Empty means none, and the script then keeps the compiled kernels
    // in its own work folder for that one run.
    const auto cache = private_cache_folder("numba");
    return {
        {"NUMBA_CACHE_DIR", cache ? cache->native() : std::string()},
        {"PYTHONIOENCODING", "utf-8"},
    };
}

std::string engine_path_arg(std::string path) {
    if (path.starts_with('-')) return "./" + path;
    return path;
}

}  // namespace orvane
