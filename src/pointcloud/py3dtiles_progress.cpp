#include "pointcloud/py3dtiles_progress.hpp"

#include <algorithm>
#include <charconv>

#include "base/text_trim.hpp"

namespace orvane {

namespace {

constexpr std::string_view kTotal = "- points to process:";
constexpr std::string_view kPortion = "Submit next portion";
constexpr std::string_view kWriting = "Writing 3dtiles";
constexpr std::string_view kMerging = "Merging tilesets";

// The whole text read as a floating-point number, or nothing.
std::optional<double> read_number(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The points submitted so far: the number after the last "(" or "," once the
// closing brackets at the end are gone.
std::optional<double> submitted_points(std::string_view line) {
    while (line.ends_with(')')) line.remove_suffix(1);
    const std::size_t cut = line.find_last_of("(,");
    if (cut != std::string_view::npos) line.remove_prefix(cut + 1);
    return read_number(trim_whitespace(line));
}

}  // namespace

std::optional<LineProgress> py3dtiles_progress(std::string_view line, double& point_total) {
    const std::string_view t = trim_whitespace(line);
    if (t.starts_with(kTotal)) {
        point_total = read_number(trim_whitespace(t.substr(kTotal.size()))).value_or(0.0);
        return LineProgress{"Reading points", 0.02};
    }
    if (t.starts_with(kPortion) && point_total > 0) {
        const auto count = submitted_points(t);
        if (!count) return std::nullopt;
        return LineProgress{"Tiling points", 0.05 + 0.7 * std::min(*count / point_total, 1.0)};
    }
    if (t.starts_with(kWriting)) return LineProgress{"Writing 3D Tiles", 0.8};
    if (t.starts_with(kMerging)) return LineProgress{"Writing 3D Tiles", 0.95};
    return std::nullopt;
}

}  // namespace orvane
