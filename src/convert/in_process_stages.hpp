#pragma once
// The stages that run inside the application rather than in an engine: the
// tileset packer and the point-cloud branch (tile packages and MBTiles are
// packed by pack_stage and tpk_to_pmtiles). The pipeline calls them through these functions only.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "convert/request.hpp"
#include "engines/convert_state.hpp"

namespace orvane {

using StageResult = std::expected<void, std::string>;

// Asked between items of in-process work: has this job been cancelled?
using CancelTest = std::function<bool()>;

// Inspects the input as a tileset and packs it into `target`, which will
// replace `final_output`; progress goes to `report` as (stage, overall fraction).
// `output_text` names the output in messages. Neither `target` nor an old
// `final_output` inside the tileset's folder is packed.
StageResult pack_tileset_stage(const std::string& input, const std::string& output_text,
                               const std::filesystem::path& target,
                               const std::filesystem::path& final_output,
                               const std::function<void(const std::string&, double)>& report,
                               const CancelTest& cancelled);

// The same for a tileset whose packing replaces no earlier output.
StageResult pack_tileset_stage(const std::string& input, const std::string& output_text,
                               const std::filesystem::path& target,
                               const std::function<void(const std::string&, double)>& report,
                               const CancelTest& cancelled);

// Tiles a point cloud into `work_folder` with the point-cloud engine, then
// packs the tileset found there into `target`.
StageResult point_cloud_stage(const AppHandle& app, EventSink& events, ConvertState& state,
                              const ConvertRequest& request, const std::string& output_text,
                              const std::filesystem::path& target,
                              const std::filesystem::path& work_folder);

}  // namespace orvane
