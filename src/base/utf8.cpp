#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace orvane {

namespace {

// Length of the well-formed sequence starting at bytes[i], or the length of
// its maximal invalid subpart negated (always at least one byte).
// Lead bytes and the allowed range of the second byte follow Table 3-7 of
// the Unicode standard, which excludes overlongs, surrogates and values
// above U+10FFFF.
long sequence_at(const unsigned char* bytes, std::size_t size, std::size_t i) {
    const unsigned char lead = bytes[i];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    if (i + 1 >= size || bytes[i + 1] < low || bytes[i + 1] > high) return -1;
    for (std::size_t k = 2; k < length; ++k) {
        if (i + k >= size || (bytes[i + k] & 0xC0) != 0x80) return -static_cast<long>(k);
    }
    return static_cast<long>(length);
}

// Index of the first byte at or after `from` that is not ASCII.
std::size_t skip_ascii(const unsigned char* bytes, std::size_t size, std::size_t from) {
    std::size_t i = from;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word & kHighBits) break;
        i += 8;
    }
    while (i < size && bytes[i] < 0x80) ++i;
    return i;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while ((i = skip_ascii(bytes, size, i)) < size) {
        const long length = sequence_at(bytes, size, i);
        if (length < 0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string utf8_lossy(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string out;
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        const std::size_t ascii_end = skip_ascii(bytes, size, i);
        out.append(text.data() + i, ascii_end - i);
        i = ascii_end;
        if (i >= size) break;
        const long length = sequence_at(bytes, size, i);
        if (length > 0) {
            out.append(text.data() + i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else {
            out.append(kReplacementCharacter);
            i += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

}  // namespace orvane
