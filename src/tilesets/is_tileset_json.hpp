#pragma once

#include <filesystem>

namespace orvane::tilesets {

// True for an existing regular file (links followed) whose last component is
// valid UTF-8 and equals "tileset.json" in any ASCII case.
bool is_tileset_json(const std::filesystem::path& path);

// True when folder/"tileset.json", exactly so named, is a regular file
// (links followed).
bool holds_root_file(const std::filesystem::path& folder);

}  // namespace orvane::tilesets
