#include "convert/in_process_stages.hpp"

#include "tile_packages/to_mbtiles.hpp"

namespace orvane {

StageResult tpk_to_mbtiles_stage(const std::string& input, const std::filesystem::path& mbtiles,
                                 const std::function<void(double)>& progress,
                                 const CancelTest& cancelled) {
    auto tiles = tpk::to_mbtiles(input, mbtiles, progress, cancelled);
    if (!tiles) return std::unexpected(tiles.error());
    return {};
}

// The modules behind the stages below are not part of this build yet; each
// fails with one sentence saying so, before it touches any file.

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
