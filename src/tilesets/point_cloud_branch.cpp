#include "tilesets/point_cloud_branch.hpp"

#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "tilesets/pointcloud_args.hpp"
#include "tilesets/py3dtiles_progress.hpp"

namespace orvane {

namespace {

constexpr double kTilingEnd = 0.8;

// Runs the script's "convert" call into the work folder; its progress lines
// become events between 0 and kTilingEnd.
StepResult tile_points(const AppHandle& app, EventSink& window, ConvertState& state,
                       const ConvertRequest& request, const std::filesystem::path& work_folder) {
    const std::vector<std::string> script_args = {"convert", engine_path_arg(request.inputPath),
                                                  engine_path_arg(path_text(work_folder))};
    double point_total = 0.0;
    auto on_line = [&point_total](std::string_view line) -> std::optional<std::pair<std::string, double>> {
        auto progress = py3dtiles_progress(line, point_total);
        if (!progress) return std::nullopt;
        return std::pair{std::move(progress->stage), progress->fraction};
    };
    return run_step_lines(window, state, request.id, py3d_python(app),
                          pointcloud_args(app, script_args), py3d_envs(), "Reading points", 0.0,
                          kTilingEnd, on_line);
}

}  // namespace

std::expected<std::size_t, std::string> point_cloud_branch(
    const AppHandle& app, EventSink& window, ConvertState& state, const ConvertRequest& request,
    const std::string& output_text, const std::filesystem::path& target,
    const std::filesystem::path& work_folder) {
    (void)output_text;
    (void)target;
    if (StepResult tiled = tile_points(app, window, state, request, work_folder); !tiled) {
        return std::unexpected(tiled.error());
    }
    return std::unexpected("Packing point-cloud tilesets into .3tz is not available in this build yet.");
}

}  // namespace orvane
