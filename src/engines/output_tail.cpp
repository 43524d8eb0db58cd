#include "engines/output_tail.hpp"

#include "base/utf8.hpp"

namespace orvane {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// Less room than this holds too little of a line to say anything.
constexpr std::size_t kShortestPart = 80;

}  // namespace

void OutputTail::append(std::string_view text) {
    text_.append(text);
    if (text_.size() > kLimit) text_ = whole_lines_tail(text_, kKeep);
}

std::string shorten_middle(std::string_view line, std::size_t limit) {
    if (line.size() <= limit) return std::string(line);
    if (limit < kEllipsis.size()) return {};
    const std::size_t room = limit - kEllipsis.size();
    std::size_t head = room / 2;
    while (head > 0 && is_utf8_continuation(line[head])) --head;
    std::size_t tail = line.size() - (room - head);
    while (tail < line.size() && is_utf8_continuation(line[tail])) ++tail;
    std::string shortened(line.substr(0, head));
    shortened += kEllipsis;
    shortened += line.substr(tail);
    return shortened;
}

std::string whole_lines_tail(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // The whole lines at the end that fit: they start at `kept`.
    std::size_t kept = text.size();
    std::size_t begin = text.size();  // of the line before them
    while (kept > 0) {
        // The line ending at `kept` (its "\n" included, when it has one).
        const std::size_t newline = kept >= 2 ? text.rfind('\n', kept - 2) : std::string_view::npos;
        begin = newline == std::string_view::npos ? 0 : newline + 1;
        if (text.size() - begin > limit) break;
        kept = begin;
    }
    const std::string_view whole = text.substr(kept);
    if (kept == 0) return std::string(whole);
    std::string_view line = text.substr(begin, kept - begin);
    const std::size_t room = limit - whole.size();
    const bool ended = line.ends_with('\n');
    if ((room < kShortestPart && !whole.empty()) || room <= (ended ? 1u : 0u)) return std::string(whole);
    if (ended) line.remove_suffix(1);
    std::string tail = shorten_middle(line, ended ? room - 1 : room);
    if (ended) tail.push_back('\n');
    tail += whole;
    return tail;
}

}  // namespace orvane
