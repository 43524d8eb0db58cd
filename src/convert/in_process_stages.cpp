#include "convert/in_process_stages.hpp"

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

StageResult point_cloud_stage(const AppHandle&, EventSink&, ConvertState&, const ConvertRequest&,
                              const std::string&, const std::filesystem::path&,
                              const std::filesystem::path&) {
    return std::unexpected("Converting point clouds to .3tz is not available in this build yet.");
}

}  // namespace orvane
