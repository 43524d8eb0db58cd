#include "engines/output_tail.hpp"

#include <vector>

#include "engines/utf8.hpp"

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
    std::vector<std::string> kept;  // from the last line backwards
    std::size_t size = 0;
    std::size_t end = text.size();
    while (end > 0) {
        // The line ending at `end` (its "\n" included, when it has one).
        const std::size_t newline = end >= 2 ? text.rfind('\n', end - 2) : std::string_view::npos;
        const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
        std::string_view line = text.substr(begin, end - begin);
        if (size + line.size() <= limit) {
            kept.emplace_back(line);
            size += line.size();
            end = begin;
            continue;
        }
        const std::size_t room = limit - size;
        const bool ended = line.ends_with('\n');
        if ((room >= kShortestPart || kept.empty()) && room > (ended ? 1u : 0u)) {
            if (ended) line.remove_suffix(1);
            std::string shortened = shorten_middle(line, ended ? room - 1 : room);
            if (ended) shortened.push_back('\n');
            size += shortened.size();
            kept.push_back(std::move(shortened));
        }
        break;
    }
    std::string tail;
    tail.reserve(size);
    for (auto line = kept.rbegin(); line != kept.rend(); ++line) tail += *line;
    return tail;
}

}  // namespace orvane
