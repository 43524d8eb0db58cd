#pragma once

#include <string>
#include <vector>

#include "base/app_handle.hpp"

namespace orvane {

// The interpreter's argument list for one call of the point-cloud script:
// "-I" (isolated), "-u" (unbuffered), the script's path (the folder above
// the engine folder, then py/ov_pointcloud.py, as text), then the script's
// own arguments unchanged.
std::vector<std::string> pointcloud_args(const AppHandle& app,
                                         const std::vector<std::string>& script_args);

}  // namespace orvane
