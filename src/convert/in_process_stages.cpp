#include "convert/in_process_stages.hpp"

#include "tilesets/point_cloud_branch.hpp"

// The modules behind these stages are not part of this build yet; each stage
// fails with one sentence saying so, before it touches any file.

namespace orvane {

StageResult tpk_to_mbtiles_stage(const std::string&, const std::filesystem::path&,
                                 const std::function<void(std::size_t, std::size_t)>&,
                                 const CancelTest&) {
    return std::unexpected("Converting .tpk packages is not available in this build yet.");
}

StageResult pack_tileset_stage(const std::string&, const std::string&, const std::filesystem::path&,
                               const std::function<void(const std::string&, double)>&,
                               const CancelTest&) {
    return std::unexpected("Packing 3D Tiles tilesets into .3tz is not available in this build yet.");
}

StageResult point_cloud_stage(const AppHandle& app, EventSink& window, ConvertState& state,
                              const ConvertRequest& request, const std::string& output_text,
                              const std::filesystem::path& target,
                              const std::filesystem::path& work_folder) {
    auto packed = point_cloud_branch(app, window, state, request, output_text, target, work_folder);
    if (!packed) return std::unexpected(packed.error());
    return {};
}

}  // namespace orvane
