#include "engines/progress_scan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

namespace {

constexpr unsigned kNone = ~0u;
constexpr unsigned kTooLarge = 101;  // any value above 100; more digits keep it there

inline unsigned digit(unsigned char c) { return static_cast<unsigned>(c) - '0'; }

// The first ASCII digit at or after p, or end.
inline const unsigned char* next_digit(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    // '0'..'9' shifted by 0xB0 are the only bytes that land on -128..-119.
    const __m128i shift = _mm_set1_epi8(static_cast<char>(0xB0));
    const __m128i limit = _mm_set1_epi8(-118);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_cmplt_epi8(_mm_sub_epi8(bytes, shift), limit));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end && digit(*p) > 9) ++p;
    return p;
}

}  // namespace

std::optional<std::uint32_t> max_percentage(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    unsigned best = kNone;
    while ((p = next_digit(p, end)) != end) {
        // One maximal run. Its value is only wanted up to 100, so it
        // saturates above that instead of overflowing 32 bits.
        unsigned value = digit(*p++);
        for (unsigned d; p != end && (d = digit(*p)) <= 9; ++p) {
            value = value * 10 + d;
            if (value > 100) value = kTooLarge;
        }
        if (value <= 100 && (best == kNone || value > best)) {
            best = value;
            if (best == 100) break;  // nothing later can be larger
        }
    }
    if (best == kNone) return std::nullopt;
    return best;
}

}  // namespace orvane
