#pragma once
// Inspection of a raster read in a coordinate system the user gives it (for a
// file that has none of its own). The file itself is never changed: GDAL is
// handed a virtual raster, in a temporary folder, that adds the coordinate system.

#include <cstdint>
#include <expected>
#include <string>

#include "app/app_handle.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// `crs` is "EPSG:n". A code GDAL does not know gives
//   unknown coordinate system: EPSG:n is not in GDAL's EPSG database
std::expected<InspectResult, std::string> inspect_raster_with_crs(const AppHandle& app,
                                                                  const std::string& path,
                                                                  std::uint64_t size_bytes,
                                                                  const std::string& crs);

// The note an inspection with an assigned coordinate system carries.
std::string assigned_crs_note(const std::string& crs);

}  // namespace orvane
