#pragma once

#include <string>
#include <string_view>

namespace orvane::tile_packages {

// A tile bundle of the package: the name, lower-cased, lies under an
// "_alllayers/" folder and ends with ".bundle".
bool is_bundle_entry(std::string_view entry_name);

// The name of a bundle's index entry: the bundle's name with its final
// ".bundle" replaced by ".bundlx", the rest in the letter case stored.
std::string index_entry_name(std::string_view bundle_entry_name);

}  // namespace orvane::tile_packages
