#pragma once
// The inspect_path command: decides from the path alone what kind of input it
// is, and hands it to the inspection of that kind. Never changes anything on
// disk.

#include <expected>
#include <string>

#include "app/app_handle.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// Fails only for a .tif/.tiff that gdalinfo cannot inspect; every other
// problem is the result's validation.
std::expected<InspectResult, std::string> inspect_path(const AppHandle& app,
                                                       const std::string& path);

}  // namespace orvane
