#pragma once
// A LAS/LAZ point cloud to a .3tz archive: the point-cloud script tiles the
// points into a 3D Tiles tileset inside the work folder, then that tileset
// is inspected and packed into the output.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "app/app_handle.hpp"
#include "app/event_sink.hpp"
#include "app/records.hpp"
#include "engines/convert_state.hpp"

namespace orvane {

// The work folder must not exist yet; the script creates it and the caller
// removes it afterwards. `target` is the file the archive is written to and
// `output_text` names the output in messages. The number of index records on
// success, otherwise the error text.
std::expected<std::size_t, std::string> point_cloud_branch(
    const AppHandle& app, EventSink& window, ConvertState& state, const ConvertRequest& request,
    const std::string& output_text, const std::filesystem::path& target,
    const std::filesystem::path& work_folder);

}  // namespace orvane
