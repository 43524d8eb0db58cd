#pragma once
// Where each shipped engine lives under the resource directory, and the
// environment each is started with. Computes paths only: nothing here checks
// that a file exists or starts a process.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/app_handle.hpp"
#include "base/path_text.hpp"

namespace orvane {

// Ordered (name, value) pairs applied on top of the application's environment.
using Envs = std::vector<std::pair<std::string, std::string>>;

std::filesystem::path engine_dir(const AppHandle& app);
std::filesystem::path gdal_bin(const AppHandle& app, std::string_view tool);
std::filesystem::path pmtiles_bin(const AppHandle& app);
std::filesystem::path py3d_python(const AppHandle& app);

// PROJ_DATA, PROJ_LIB, GDAL_DATA, LD_LIBRARY_PATH — in that order.
Envs gdal_envs(const AppHandle& app);
// NUMBA_CACHE_DIR, PYTHONIOENCODING — in that order. The cache folder is the
// user's private one (private_cache.hpp), made here when missing, or empty
// when that folder is not safe to load from.
Envs py3d_envs();

// A path as an engine argument. Engines read anything starting with "-" as an
// option, and only a relative path can start with "-", so such a path is
// given as "./" + path, which names the same file.
std::string engine_path_arg(std::string path);

}  // namespace orvane
