#pragma once

#include <filesystem>
#include <optional>

namespace orvane::tilesets {

// The folder holding the root "tileset.json": the given folder or one at
// most three levels below it, searched breadth first (siblings by the bytes
// of their names; links to folders and junk folders are not descended).
std::optional<std::filesystem::path> find_dir_root(const std::filesystem::path& folder);

}  // namespace orvane::tilesets
