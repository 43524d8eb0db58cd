#include "vector/tippecanoe_progress.hpp"

#include <cctype>
#include <charconv>

namespace orvane {

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Whether `text` from `at` holds blanks and then "z/x/y".
bool tile_follows(std::string_view text, std::size_t at) {
    std::size_t i = at;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == at) return false;
    for (int part = 0; part < 3; ++part) {
        const std::size_t digits = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == digits) return false;
        if (part < 2) {
            if (i >= text.size() || text[i] != '/') return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

std::optional<double> tippecanoe_progress(std::string_view text) {
    std::optional<double> last;
    for (std::size_t percent = text.find('%'); percent != std::string_view::npos;
         percent = text.find('%', percent + 1)) {
        std::size_t begin = percent;
        while (begin > 0 && (is_digit(text[begin - 1]) || text[begin - 1] == '.')) --begin;
        if (begin == percent || !tile_follows(text, percent + 1)) continue;
        double value = 0.0;
        const auto [end, error] = std::from_chars(text.data() + begin, text.data() + percent, value);
        if (error != std::errc() || end != text.data() + percent || value < 0.0 || value > 100.0) continue;
        last = value / 100.0;
    }
    return last;
}

}  // namespace orvane
