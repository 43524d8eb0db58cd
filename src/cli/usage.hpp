#pragma once
// The help texts of orvane-tiles.

#include <string_view>

namespace orvane::cli {

// The synopsis lines, also shown after a usage error.
extern const std::string_view kSynopsis;

// The whole help of `topic`: "" for the program, "inspect" or "convert".
std::string_view help_text(std::string_view topic);

}  // namespace orvane::cli
