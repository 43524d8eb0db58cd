#pragma once

#include <string_view>

namespace orvane {

// The text without the Unicode white space (ASCII and the other White_Space
// characters, such as U+00A0 and U+3000) at either end. Expects UTF-8.
std::string_view trim_whitespace(std::string_view text);

}  // namespace orvane
