#pragma once
// GeoTIFF/TIFF inspection through gdalinfo: cloud-optimized or not, placed on
// the ground or not, its coordinate system, and picture or data pixels.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "base/app_handle.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// Fails only when gdalinfo fails ("gdalinfo failed: ...") or answers
// something that is not JSON ("could not parse gdalinfo output: ...").
std::expected<InspectResult, std::string> inspect_raster(const AppHandle& app,
                                                         const std::string& path,
                                                         std::uint64_t size_bytes);

// The result read from gdalinfo's parsed document.
InspectResult raster_result(const std::string& path, std::uint64_t size_bytes,
                            const nlohmann::json& gdalinfo);

}  // namespace orvane
