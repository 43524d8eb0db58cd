#pragma once
// Names that never belong to a tileset wherever they occur: hidden files and
// folders, the desktop files Windows leaves behind, and macOS's resource
// folder in archives.

#include <string_view>

namespace orvane::tilesets {

// True for a non-empty component starting with ".", equal to "desktop.ini"
// or "thumbs.db" in any ASCII case, or exactly "__MACOSX".
bool junk_component(std::string_view component);

// True when any "/"-separated component of the name is junk.
bool has_junk_component(std::string_view name);

}  // namespace orvane::tilesets
