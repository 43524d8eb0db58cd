#include "tile_packages/number_text.hpp"

#include <charconv>

namespace orvane::tile_packages {

namespace {

// The text after one optional leading "+", or none when a second sign follows
// it or nothing does.
std::optional<std::string_view> without_plus(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

template <typename T, typename... Extra>
std::optional<T> read_whole(std::string_view text, Extra... extra) {
    const std::optional<std::string_view> digits = without_plus(text);
    if (!digits) return std::nullopt;
    T value{};
    const char* end = digits->data() + digits->size();
    const auto [ptr, ec] = std::from_chars(digits->data(), end, value, extra...);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint32_t> read_u32(std::string_view text, int base) {
    return read_whole<std::uint32_t>(text, base);
}

std::optional<std::int64_t> read_i64(std::string_view text) {
    return read_whole<std::int64_t>(text, 10);
}

std::optional<double> read_f64(std::string_view text) {
    return read_whole<double>(text, std::chars_format::general);
}

}  // namespace orvane::tile_packages
