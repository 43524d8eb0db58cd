#pragma once
// The last part of a stream read piece by piece: once the text grows beyond
// 4000 bytes it is cut down to its last 2000, never inside a UTF-8 character.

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

}  // namespace orvane
