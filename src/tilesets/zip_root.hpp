#pragma once
// Where a tileset lies inside a ZIP archive and which entries belong to it.

#include <optional>
#include <string>
#include <string_view>

#include "zip/reader.hpp"

namespace orvane::tilesets {

// Names are read with "\" as "/" (archives made on Windows).
//
// The root tileset entry: among entries whose last component is
// "tileset.json" in any ASCII case and whose components are none junk, the
// shallowest, then the shortest name, then the first in the directory.
const zip::Entry* find_zip_root(const zip::Reader& archive);

// The text before "tileset.json" in the root entry's name ("" or "folder/"),
// with "\" read as "/" as everywhere in these names.
std::string root_prefix(const zip::Entry& root);
std::optional<std::string> find_zip_prefix(const zip::Reader& archive);

// The entry's name inside the tileset, or none when it is left out: a
// directory, outside the prefix, the old index at the root, or junk. The root
// tileset in any case comes out as "tileset.json".
std::optional<std::string> packable(const zip::Entry& entry, std::string_view prefix);

// The entry's name inside the tileset when it lies there but is left out for
// a junk component (a folder's entry keeps its "/").
std::optional<std::string> junk_in_tileset(const zip::Entry& entry, std::string_view prefix);

}  // namespace orvane::tilesets
