#pragma once
// The two commands a map preview reads through; both serve only the files
// UserPaths allows.
//
//   locate_path {"path": string, "assignCrs"?: "EPSG:n" | null}
//       -> {"token": string | null, "sizeBytes", "bounds": {west, south, east, north} | null,
//           "location": {lon, lat} | null}          (token null for a folder)
//   render_image {"path": string}
//       -> {"token": string | null, "bounds": {west, south, east, north}}
//          (a PNG in Web Mercator; token null when the raster is too large to draw)
//   read_range  {"token": string, "offset": integer, "length": integer}
//       -> the bytes, base64-encoded (at most kMaxRangeBytes, fewer at the end of the file)

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "base/app_handle.hpp"
#include "preview/user_paths.hpp"

namespace orvane {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

CommandResult locate_path_command(const AppHandle& app, preview::UserPaths& paths,
                                  const nlohmann::ordered_json& args);

CommandResult render_image_command(const AppHandle& app, preview::UserPaths& paths,
                                   const nlohmann::ordered_json& args);

CommandResult read_range_command(const preview::UserPaths& paths, const nlohmann::ordered_json& args);

std::string base64(std::string_view bytes);

}  // namespace orvane
