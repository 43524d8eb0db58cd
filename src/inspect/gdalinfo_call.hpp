#pragma once
// The one engine call of raster and .tpkx inspection: `gdalinfo -json PATH`
// with the GDAL environment.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "base/app_handle.hpp"

namespace orvane {

// gdalinfo's standard output, or run_capture's error text.
std::expected<std::string, std::string> run_gdalinfo(const AppHandle& app, const std::string& path);

// The coordinate system of a gdalinfo document as WKT, "" when absent.
std::string gdalinfo_wkt(const nlohmann::json& document);

}  // namespace orvane
