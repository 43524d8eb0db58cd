#include "inspect/last_error_line.hpp"

#include "base/text_trim.hpp"

namespace orvane {

std::string last_error_line(std::string_view error_text) {
    if (error_text.empty()) return "unknown error";
    std::string_view text = error_text;
    if (text.ends_with('\n')) text.remove_suffix(1);
    const std::size_t newline = text.rfind('\n');
    std::string_view line = newline == std::string_view::npos ? text : text.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(trim_whitespace(line));
}

}  // namespace orvane
