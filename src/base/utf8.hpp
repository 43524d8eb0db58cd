#pragma once
// UTF-8 checks and the lossy decoding used for everything an engine prints
// and for paths turned into text.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text; every maximal invalid subsequence becomes one U+FFFD
// (the substitution rule of the Unicode standard, chapter 3).
std::string utf8_lossy(std::string_view bytes);

// True for the bytes that continue a multi-byte character (10xxxxxx).
constexpr bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace orvane
