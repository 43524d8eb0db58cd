// The UTF-8 check against a plain decoder of the same rules, the lossy
// decoding (always UTF-8, the identity on UTF-8) and the trimming of white
// space at both ends of a text.

#include <cstdint>
#include <string>

#include "base/text_trim.hpp"
#include "base/utf8.hpp"
#include "fuzz_check.hpp"

namespace {

// Well-formed sequences decoded one by one: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool plain_is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t code;
        if (lead < 0x80) { ++i; continue; }
        if ((lead & 0xE0) == 0xC0) { length = 2; code = lead & 0x1F; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; code = lead & 0x0F; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; code = lead & 0x07; }
        else return false;
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = orvane::fuzz::as_text(data, size);
    const bool valid = orvane::is_valid_utf8(bytes);
    FUZZ_CHECK(valid == plain_is_valid_utf8(bytes));

    const std::string text = orvane::utf8_lossy(bytes);
    FUZZ_CHECK(orvane::is_valid_utf8(text));
    if (valid) FUZZ_CHECK(text == bytes);
    FUZZ_CHECK(orvane::utf8_lossy(text) == text);

    const std::string_view trimmed = orvane::trim_whitespace(text);
    FUZZ_CHECK(orvane::is_valid_utf8(trimmed));
    FUZZ_CHECK(orvane::trim_whitespace(trimmed) == trimmed);
    return 0;
}
