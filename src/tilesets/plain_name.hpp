#pragma once
// The refusal of a file the tileset would hold under a name 3TZ readers
// can't look up: bytes that aren't UTF-8, or control characters.

#include <string>
#include <string_view>

namespace orvane::tilesets {

// The sentence for the file `name` (its path inside the tileset as it is,
// shown escaped), ending with what to do: `remedy`.
std::string unplain_name_refusal(std::string_view name, std::string_view remedy);

}  // namespace orvane::tilesets
