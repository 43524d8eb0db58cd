#pragma once

#include <string>
#include <string_view>

namespace orvane {

// Lower-cases UTF-8 text by the Unicode case mappings: the C library's
// towlower in its C.UTF-8 locale (whatever locale the process runs in),
// plus the one unconditional mapping to two characters, U+0130 to "i̇".
// The context rule for a word-final capital sigma is not applied: it only
// ever yields Greek letters, which no extension we dispatch on contains.
// Expects valid UTF-8; invalid input is answered unchanged.
std::string unicode_lower(std::string_view text);

}  // namespace orvane
