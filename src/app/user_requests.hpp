#pragma once
// What the window's page may ask inspect_path and convert_file for: only
// paths the user handed over (dropped, chosen in a dialog, or written by a
// conversion of this run: preview::UserPaths), and outputs only next to the
// input or in a folder the user handed over. Without this a page could
// convert any file it names and read the result back through the preview.
// The command line needs none of it: what is typed there is the user's own.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "preview/user_paths.hpp"

namespace orvane {

// The sentence refusing the call, or nothing when it may run (also when its
// arguments are malformed: the command itself then answers the decoder's
// message).
std::optional<std::string> inspect_refusal(const preview::UserPaths& paths, const nlohmann::ordered_json& args,
                                           std::string_view command = "inspect_path");
std::optional<std::string> convert_refusal(const preview::UserPaths& paths, const nlohmann::ordered_json& args);

}  // namespace orvane
