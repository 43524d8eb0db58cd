#pragma once
// Whether a path holds a 3D Tiles tileset that can be packed, and what it is:
// a folder (or its root file) or a .zip/.3tz archive.

#include <expected>
#include <filesystem>
#include <string>

#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

std::expected<Info, std::string> discover(const std::filesystem::path& path);

}  // namespace orvane::tilesets
