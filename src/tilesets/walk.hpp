#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

// Appends the regular files below `folder` to `list`, depth first, siblings
// by the bytes of their names; names get `prefix` + "/" in front unless the
// prefix is "". A link to a regular file inside `folder` is listed as that
// file (under the link's name); junk names, other links, special files,
// conversions' work folders and an index entry at the top are passed over,
// and the names passed over (folders with "/" after them; not the work
// folders and the index) go to `left_out` when given. Entries already in the
// list stay.
std::expected<void, std::string> walk(const std::filesystem::path& folder, const std::string& prefix,
                                      FileList& list, std::vector<std::string>* left_out = nullptr);

// The files of the tileset whose root is `root`, as they are counted and
// packed: the walk, and the root "tileset.json" under that name even when it
// is a link to a file or is listed in another letter case.
std::expected<FileList, std::string> tileset_files(const std::filesystem::path& root,
                                                   std::vector<std::string>* left_out = nullptr);

}  // namespace orvane::tilesets
