#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

// A tileset given as a folder, or as its root file (`given_root_file`).
std::expected<Info, std::string> discover_folder(const std::filesystem::path& path,
                                                 bool given_root_file,
                                                 const std::function<bool()>& cancelled = {});

// A tileset inside a .zip or .3tz archive; `kind` is "3tz" or "tileset-zip".
std::expected<Info, std::string> discover_archive(const std::filesystem::path& path,
                                                  const std::string& kind,
                                                  const std::function<bool()>& cancelled = {});

}  // namespace orvane::tilesets
