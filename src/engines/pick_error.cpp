#include "engines/pick_error.hpp"

#include <optional>
#include <vector>

#include "base/ascii_case.hpp"
#include "base/text_trim.hpp"

namespace orvane {

namespace {

// Lines end at "\n"; a "\r" before it belongs to the line ending. A final
// "\n" does not start another, empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a "\n" after it a final "\r" stays: "a\r\nb\r" gives "a" and "b\r".
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// tippecanoe names a feature it can't read "<file>:<line>: malformed …" and
// may print its progress ("Read 0.00 million features") after it.
bool mentions_failure(std::string_view line) {
    const std::string lower = ascii_lower(line);
    return lower.find("error") != std::string::npos || lower.find("failed") != std::string::npos ||
           lower.find("cannot") != std::string::npos || lower.find("malformed") != std::string::npos;
}

std::optional<std::string_view> last_failure_line(std::string_view text) {
    const auto lines = split_lines(text);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (mentions_failure(*line)) return *line;
    }
    return std::nullopt;
}

}  // namespace

std::string pick_error(std::string_view first, std::string_view second) {
    if (auto line = last_failure_line(first)) return std::string(trim_whitespace(*line));
    if (auto line = last_failure_line(second)) return std::string(trim_whitespace(*line));
    const std::string_view rest = trim_whitespace(first);
    if (rest.empty()) return "see logs";
    // rest is not empty here, so there is at least one line and back() is valid.
    const auto lines = split_lines(rest);
    return std::string(trim_whitespace(lines.back()));
}

}  // namespace orvane
