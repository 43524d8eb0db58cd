#pragma once
// A path as text for messages and engine arguments.

#include <filesystem>
#include <string>

namespace orvane {

// Path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace orvane
