#pragma once

#include <string>
#include <string_view>

namespace orvane {

// One line for the user out of an engine's two output streams: the last line
// mentioning "error", "failed" or "cannot" (first text, then second), else the
// last line of the first text, else "see logs".
std::string pick_error(std::string_view first, std::string_view second);

}  // namespace orvane
