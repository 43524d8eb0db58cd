#include "convert/in_process_stages.hpp"

#include "base/progress.hpp"
#include "pointcloud/point_cloud_tiling.hpp"
#include "tilesets/discover.hpp"
#include "tilesets/write_3tz.hpp"
#include "zip/file.hpp"

namespace orvane {

StageResult pack_tileset_stage(const std::string& input, const std::string& output_text,
                               const std::filesystem::path& target,
                               const std::filesystem::path& final_output,
                               const std::function<void(const std::string&, double)>& report,
                               const CancelTest& cancelled) {
    auto info = tilesets::discover(input, cancelled);
    if (!info) return std::unexpected(info.error());
    report("Packing tiles", 0.0);
    auto output = zip::create_file(target);
    if (!output) return std::unexpected("Couldn't create " + output_text + ": " + output.error());
    auto packed = tilesets::write_3tz_replacing(*info, target, std::move(*output), final_output, report,
                                               cancelled);
    if (!packed) return std::unexpected(packed.error());
    return {};
}

StageResult pack_tileset_stage(const std::string& input, const std::string& output_text,
                               const std::filesystem::path& target,
                               const std::function<void(const std::string&, double)>& report,
                               const CancelTest& cancelled) {
    return pack_tileset_stage(input, output_text, target, {}, report, cancelled);
}

StageResult point_cloud_stage(const AppHandle& app, EventSink& events, ConvertState& state,
                              const ConvertRequest& request, const std::string& output_text,
                              const std::filesystem::path& target,
                              const std::filesystem::path& work_folder) {
    const PointCloudJob job{request.id, request.inputPath, request.assignCrs};
    if (StepResult tiled = tile_point_cloud(app, events, state, job, work_folder); !tiled) {
        return tiled;
    }
    // The packer's own fractions, from "Packing tiles" at 0, fill the rest.
    auto report = [&](const std::string& stage, double fraction) {
        emit(events, request.id, stage, kPointCloudTilingEnd + (1.0 - kPointCloudTilingEnd) * fraction);
    };
    const std::string id = request.id;
    return pack_tileset_stage(work_folder.string(), output_text, target, report,
                              [&state, id] { return state.is_cancelled(id); });
}

}  // namespace orvane
