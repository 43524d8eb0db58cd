// The percentage scan of engine output against a plain byte-by-byte reading
// of the same rule, which the scan's sixteen-byte search must agree with.

#include <cstdint>
#include <optional>

#include "engines/progress_scan.hpp"
#include "fuzz_check.hpp"

namespace {

std::optional<std::uint32_t> plain_max_percentage(std::string_view text) {
    std::optional<std::uint32_t> best;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (value <= 100) value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        }
        if (value <= 100 && (!best || value > *best)) best = static_cast<std::uint32_t>(value);
    }
    return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = orvane::fuzz::as_text(data, size);
    const auto found = orvane::max_percentage(text);
    FUZZ_CHECK(found == plain_max_percentage(text));
    FUZZ_CHECK(!found || *found <= 100);
    return 0;
}
