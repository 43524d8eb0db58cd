#include "engines/progress_scan.hpp"

#include <limits>

namespace orvane {

std::optional<std::uint32_t> max_percentage(std::string_view text) {
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    std::optional<std::uint32_t> best;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        if (static_cast<unsigned char>(*p - '0') > 9) {
            ++p;
            continue;
        }
        // One maximal run; the value saturates past 32 bits, which marks it as too large.
        std::uint64_t value = 0;
        for (; p != end && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
            if (value <= kMax32) value = value * 10 + static_cast<unsigned>(*p - '0');
        }
        if (value <= 100 && (!best || value > *best)) best = static_cast<std::uint32_t>(value);
    }
    return best;
}

}  // namespace orvane
