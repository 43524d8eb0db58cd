#include "engines/pmtiles_output.hpp"

#include <optional>

#include "base/text_trim.hpp"
#include "base/utf8.hpp"

namespace orvane {

namespace {

// The parts of a bar are short; these bounds keep a hostile line from making
// every digit the start of a long search.
constexpr std::size_t kLongestBarBody = 1024;  // between the two "|"
constexpr std::size_t kLongestBarPart = 256;   // inside "( )" and "[ ]"

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of ASCII digits at `at` (at most `most`).
std::size_t digits_at(std::string_view s, std::size_t at, std::size_t most) {
    std::size_t n = 0;
    while (at + n < s.size() && n < most && is_digit(s[at + n])) ++n;
    return n;
}

// Whether `s` has exactly `count` digits at `at`, followed by `after` (if any).
bool fixed_digits(std::string_view s, std::size_t at, std::size_t count, char after = '\0') {
    if (digits_at(s, at, count) != count) return false;
    if (after == '\0') return true;
    return at + count < s.size() && s[at + count] == after;
}

// The end of `open` ... `close` at `at` (no `close` inside, at most `longest`
// bytes between), or nothing.
std::optional<std::size_t> enclosed(std::string_view s, std::size_t at, char open, char close,
                                    std::size_t longest) {
    if (at >= s.size() || s[at] != open) return std::nullopt;
    const std::size_t end = s.substr(at + 1, longest + 1).find(close);
    if (end == std::string_view::npos) return std::nullopt;
    return at + 1 + end + 1;
}

struct Match {
    std::size_t end;
    std::optional<std::uint32_t> percent;  // bars only
};

// "NN% |...| (...)" with an optional " [...]", at `at`.
std::optional<Match> bar_at(std::string_view s, std::size_t at) {
    const std::size_t n = digits_at(s, at, 4);
    if (n == 0 || n > 3) return std::nullopt;
    if (at > 0 && is_digit(s[at - 1])) return std::nullopt;
    std::uint32_t percent = 0;
    for (std::size_t i = 0; i < n; ++i) percent = percent * 10 + static_cast<std::uint32_t>(s[at + i] - '0');
    std::size_t p = at + n;
    if (percent > 100 || s.substr(p, 3) != "% |") return std::nullopt;
    auto body = enclosed(s, p + 2, '|', '|', kLongestBarBody);
    if (!body || s.substr(*body, 1) != " ") return std::nullopt;
    auto stats = enclosed(s, *body + 1, '(', ')', kLongestBarPart);
    if (!stats) return std::nullopt;
    p = *stats;
    if (s.substr(p, 1) == " ") {
        if (auto time = enclosed(s, p + 1, '[', ']', kLongestBarPart)) p = *time;
    } else if (auto time = enclosed(s, p, '[', ']', kLongestBarPart)) {
        p = *time;
    }
    return Match{p, percent};
}

bool is_file_name_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
           c == '.' || c == '/' || c == '+';
}

// "YYYY/MM/DD hh:mm:ss[.ffffff] file.go:NNN: " at `at`.
std::optional<Match> log_prefix_at(std::string_view s, std::size_t at) {
    if (at > 0 && is_digit(s[at - 1])) return std::nullopt;
    if (!fixed_digits(s, at, 4, '/') || !fixed_digits(s, at + 5, 2, '/') ||
        !fixed_digits(s, at + 8, 2, ' ') || !fixed_digits(s, at + 11, 2, ':') ||
        !fixed_digits(s, at + 14, 2, ':') || !fixed_digits(s, at + 17, 2)) {
        return std::nullopt;
    }
    std::size_t p = at + 19;
    if (p < s.size() && s[p] == '.') {
        const std::size_t fraction = digits_at(s, p + 1, 9);
        if (fraction == 0) return std::nullopt;
        p += 1 + fraction;
    }
    if (p >= s.size() || s[p] != ' ') return std::nullopt;
    const std::size_t name = ++p;
    while (p < s.size() && p - name < kLongestBarPart && is_file_name_char(s[p])) ++p;
    if (p - name < 4 || s.substr(p - 3, 3) != ".go" || p >= s.size() || s[p] != ':') return std::nullopt;
    const std::size_t line = digits_at(s, p + 1, 9);
    if (line == 0 || s.substr(p + 1 + line, 2) != ": ") return std::nullopt;
    return Match{p + 1 + line + 2, std::nullopt};
}

}  // namespace

std::vector<std::uint32_t> PmtilesOutput::append(std::string_view bytes) {
    std::vector<std::uint32_t> percentages;
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            end_line(percentages);
            continue;
        }
        line_.push_back(c);
        if (line_.size() >= kLongestLine) split_long_line(percentages);
    }
    return percentages;
}

// Ends the line before the character that the last byte belongs to, so no
// UTF-8 character is torn apart; that character starts the next line.
void PmtilesOutput::split_long_line(std::vector<std::uint32_t>& percentages) {
    std::size_t cut = line_.size() - 1;
    while (cut > 0 && is_utf8_continuation(line_[cut])) --cut;
    if (cut == 0 || line_.size() - cut > 4) cut = line_.size();  // not UTF-8 here anyway
    std::string next = line_.substr(cut);
    line_.resize(cut);
    end_line(percentages);
    line_ = std::move(next);
}

std::vector<std::uint32_t> PmtilesOutput::finish() {
    std::vector<std::uint32_t> percentages;
    end_line(percentages);
    return percentages;
}

// A log prefix starts a new line of its own; a bar is left out.
void PmtilesOutput::end_line(std::vector<std::uint32_t>& percentages) {
    const std::string_view line = line_;
    std::string kept;  // the current log line's text so far
    auto keep = [&](std::string_view part) {
        const std::string_view trimmed = trim_whitespace(part);
        if (trimmed.empty()) return;
        text_.append(std::string(trimmed) + "\n");
    };
    std::size_t from = 0;  // start of the text not yet kept
    std::size_t at = 0;
    while (at < line.size()) {
        if (!is_digit(line[at])) {
            ++at;
            continue;
        }
        if (auto bar = bar_at(line, at)) {
            kept.append(line.substr(from, at - from));
            percentages.push_back(*bar->percent);
            at = from = bar->end;
        } else if (auto prefix = log_prefix_at(line, at)) {
            kept.append(line.substr(from, at - from));
            keep(kept);
            kept.clear();
            at = from = prefix->end;
        } else {
            ++at;
        }
    }
    kept.append(line.substr(from));
    keep(kept);
    line_.clear();
}

std::string pmtiles_text(std::string_view output) {
    PmtilesOutput reader;
    reader.append(output);
    reader.finish();
    return reader.text();
}

}  // namespace orvane
