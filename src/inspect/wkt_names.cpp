#include "inspect/wkt_names.hpp"

#include <limits>

#include "inspect/wkt_outer_identifier.hpp"

namespace orvane {

namespace {

constexpr std::string_view kMarker = "EPSG\",";

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The literal reading: the last marker followed by a digit run that fits.
std::optional<std::uint32_t> last_marked_code(std::string_view wkt) {
    std::optional<std::uint32_t> answer;
    std::size_t at = wkt.find(kMarker);
    while (at != std::string_view::npos) {
        std::size_t i = at + kMarker.size();
        while (i < wkt.size() && !is_digit(wkt[i])) ++i;
        std::uint64_t value = 0;
        bool fits = true;
        const std::size_t digits_start = i;
        for (; i < wkt.size() && is_digit(wkt[i]); ++i) {
            if (!fits) continue;
            value = value * 10 + static_cast<std::uint64_t>(wkt[i] - '0');
            fits = value <= std::numeric_limits<std::uint32_t>::max();
        }
        if (i > digits_start && fits) answer = static_cast<std::uint32_t>(value);
        at = wkt.find(kMarker, i);
    }
    return answer;
}

}  // namespace

std::optional<std::uint32_t> epsg_from_wkt(std::string_view wkt) {
    if (!wkt_outer_has_epsg_id(wkt)) return std::nullopt;
    return last_marked_code(wkt);
}

std::string crs_name_from_wkt(std::string_view wkt) {
    const std::size_t first = wkt.find('"');
    if (first == std::string_view::npos) return "";
    const std::size_t second = wkt.find('"', first + 1);
    if (second == std::string_view::npos) return "";
    return std::string(wkt.substr(first + 1, second - first - 1));
}

}  // namespace orvane
