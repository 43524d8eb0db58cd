#pragma once
// The one way gdalinfo is asked about a raster: `gdalinfo -json PATH`, its
// reply parsed, with one form of failure for every caller.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

// gdalinfo's reply about `path` (given as an engine argument), run with
// `envs`. Fails with "gdalinfo failed: " and GDAL's last "ERROR n: ..." line
// (pick_error's line when there is none), or "could not parse gdalinfo
// output: " and the parser's words.
std::expected<nlohmann::json, std::string> gdalinfo_json(const AppHandle& app, const std::string& path,
                                                         const Envs& envs);
// The same with gdalinfo's `options` before the path (e.g. "-mm").
std::expected<nlohmann::json, std::string> gdalinfo_json(const AppHandle& app, const std::string& path,
                                                         const Envs& envs, const std::vector<std::string>& options);

// The coordinate system of a gdalinfo document as WKT, "" when absent.
std::string gdalinfo_wkt(const nlohmann::json& document);

}  // namespace orvane
