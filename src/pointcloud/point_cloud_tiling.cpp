#include "pointcloud/point_cloud_tiling.hpp"

#include "engines/engine_paths.hpp"
#include "pointcloud/pointcloud_args.hpp"
#include "pointcloud/py3dtiles_progress.hpp"

namespace orvane {

StepResult tile_point_cloud(const AppHandle& app, EventSink& events, ConvertState& state,
                            const PointCloudJob& job, const std::filesystem::path& work_folder) {
    std::vector<std::string> script_args = {"convert", engine_path_arg(job.inputPath),
                                            engine_path_arg(work_folder.string())};
    if (job.assignCrs) script_args.push_back(*job.assignCrs);
    double point_total = 0.0;
    auto on_line = [&point_total](std::string_view line) -> std::optional<std::pair<std::string, double>> {
        auto progress = py3dtiles_progress(line, point_total);
        if (!progress) return std::nullopt;
        return std::pair{std::move(progress->stage), progress->fraction};
    };
    return run_step_lines({events, state, job.id}, py3d_python(app), pointcloud_args(app, script_args),
                          py3d_envs(), "Reading points", {0.0, kPointCloudTilingEnd}, on_line);
}

}  // namespace orvane
