#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The last line of an engine's error text, trimmed, for a one-line reason on
// the job card. Lines end at "\n" (a "\r" before it is dropped) and a final
// "\n" does not begin another line; a text with no line at all (an empty
// one) gives "unknown error".
std::string last_error_line(std::string_view error_text);

}  // namespace orvane
