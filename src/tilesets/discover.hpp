#pragma once
// Whether a path holds a 3D Tiles tileset that can be packed, and what it is:
// a folder (or its root file) or a .zip/.3tz archive.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

// `cancelled`, when given, is asked while the root tileset is read; true
// ends the discovery with "cancelled".
std::expected<Info, std::string> discover(const std::filesystem::path& path,
                                          const std::function<bool()>& cancelled = {});

}  // namespace orvane::tilesets
