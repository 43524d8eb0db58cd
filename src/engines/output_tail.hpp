#pragma once
// The last part of a stream read piece by piece, in whole lines: once the
// text grows beyond 4000 bytes it is cut down to its last 2000 bytes of whole
// lines. A line is never cut at its front: the one that does not fit whole is
// shortened in its middle ("…") to the room left, so its start (what went
// wrong) and its end both stay. No cut falls inside a UTF-8 character.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

class OutputTail {
public:
    static constexpr std::size_t kLimit = 4000;
    static constexpr std::size_t kKeep = 2000;

    void append(std::string_view text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The last lines of `text` that fit whole in `limit` bytes (a line ends
// after "\n"; the last one may lack it), after the line before them
// shortened in its middle to the room left, unless less than 80 bytes are
// left. A last line longer than `limit` is shortened to `limit`. Text within
// `limit` comes back unchanged.
std::string whole_lines_tail(std::string_view text, std::size_t limit);

// The line itself when it has at most `limit` bytes, else its first and last
// bytes around "…", `limit` bytes at most, cut at character boundaries.
std::string shorten_middle(std::string_view line, std::size_t limit);

}  // namespace orvane
