#pragma once
// Whether a path holds a 3D Tiles tileset that can be packed, and what it is:
// a folder (or its root file) or a .zip/.3tz archive.

#include <expected>
#include <filesystem>
#include <string>

#include "tilesets/tileset_info.hpp"

namespace orvane::tiles3d {

std::expected<Info, std::string> inspect(const std::filesystem::path& path);

}  // namespace orvane::tiles3d
