#pragma once
// The first step of a point-cloud conversion: the point-cloud script tiles a
// LAS/LAZ file into a 3D Tiles tileset inside the work folder. Packing that
// tileset into the .3tz is the tileset packer's work.

#include <filesystem>

#include "app/app_handle.hpp"
#include "app/event_sink.hpp"
#include "app/records.hpp"
#include "engines/convert_state.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

// The share of the conversion the tiling takes; packing has the rest.
inline constexpr double kPointCloudTilingEnd = 0.8;

// Runs the script's "convert" call on the request's input; the work folder
// must not exist yet (the script creates it). Progress from "Reading points"
// at 0 to kPointCloudTilingEnd; the runner's errors unchanged.
StepResult tile_point_cloud(const AppHandle& app, EventSink& window, ConvertState& state,
                            const ConvertRequest& request, const std::filesystem::path& work_folder);

}  // namespace orvane
