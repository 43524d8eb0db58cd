#pragma once
// The first step of a point-cloud conversion: the point-cloud script tiles a
// LAS/LAZ file into a 3D Tiles tileset inside the work folder. Packing that
// tileset into the .3tz is the tileset packer's work.

#include <filesystem>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "engines/convert_state.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

// The share of the conversion the tiling takes; packing has the rest.
inline constexpr double kPointCloudTilingEnd = 0.8;

// What the tiling needs of a conversion: its id (for progress and
// cancellation), the LAS/LAZ file and the coordinate system given to a file
// that has none ("EPSG:n").
struct PointCloudJob {
    std::string id;
    std::string inputPath;
    std::optional<std::string> assignCrs;
};

// Runs the script's "convert" call on the job's input; the work folder
// must not exist yet (the script creates it). Progress from "Reading points"
// at 0 to kPointCloudTilingEnd; the runner's errors unchanged.
StepResult tile_point_cloud(const AppHandle& app, EventSink& events, ConvertState& state,
                            const PointCloudJob& job, const std::filesystem::path& work_folder);

}  // namespace orvane
