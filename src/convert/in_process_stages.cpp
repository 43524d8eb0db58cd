#include "convert/in_process_stages.hpp"

#include "tile_packages/to_mbtiles.hpp"
#include "tilesets/inspect.hpp"
#include "tilesets/write_3tz.hpp"
#include "zip/file.hpp"

namespace orvane {

StageResult tpk_to_mbtiles_stage(const std::string& input, const std::filesystem::path& mbtiles,
                                 const std::function<void(double)>& progress,
                                 const CancelTest& cancelled) {
    auto tiles = tpk::to_mbtiles(input, mbtiles, progress, cancelled);
    if (!tiles) return std::unexpected(tiles.error());
    return {};
}

StageResult pack_tileset_stage(const std::string& input, const std::string& output_text,
                               const std::filesystem::path& target,
                               const std::filesystem::path& final_output,
                               const std::function<void(const std::string&, double)>& report,
                               const CancelTest& cancelled) {
    auto info = tiles3d::inspect(input);
    if (!info) return std::unexpected(info.error());
    report("Packing tiles", 0.0);
    auto output = zip::create_file(target);
    if (!output) return std::unexpected("Couldn't create " + output_text + ": " + output.error());
    auto packed = tiles3d::write_3tz_replacing(*info, target, std::move(*output), final_output, report,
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

// The module behind the point-cloud stage is not part of this build yet; it
// fails with one sentence saying so, before it touches any file.

StageResult point_cloud_stage(const AppHandle&, EventSink&, ConvertState&, const ConvertRequest&,
                              const std::string&, const std::filesystem::path&,
                              const std::filesystem::path&) {
    return std::unexpected("Converting point clouds to .3tz is not available in this build yet.");
}

}  // namespace orvane
