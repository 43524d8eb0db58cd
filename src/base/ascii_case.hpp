#pragma once
// Letter case of the ASCII letters only, whatever the locale: bytes outside
// A-Z and a-z, including every byte of a multi-byte UTF-8 character, are
// left as they are.

#include <string>
#include <string_view>

namespace orvane {

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Equal once both are ASCII lower-cased.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace orvane
