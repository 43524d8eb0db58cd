#pragma once
// The inspect_path command: decides from the path alone what kind of input it
// is, and hands it to the inspection of that kind. Never changes anything on
// disk.

#include <expected>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// Fails only for a .tif/.tiff that gdalinfo cannot inspect, and for a
// coordinate system to assign that is unknown or given to a kind that takes
// none; every other problem is the result's validation. `assign_crs`
// ("EPSG:n") places a raster or point cloud that has no coordinate system.
std::expected<InspectResult, std::string> inspect_path(
    const AppHandle& app, const std::string& path,
    const std::optional<std::string>& assign_crs = std::nullopt);

}  // namespace orvane
