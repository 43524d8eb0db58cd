#pragma once
// The bytes of contents that tiles have matched more than once, by number,
// up to a budget: most repeated tiles are a few contents given very often
// (sea, blank land), so their next matches compare in memory rather than
// read the earlier bytes back. A content matched only once (a tile given
// twice) is merely noted, so that such contents do not crowd the budget.
// When full it starts again empty.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane::pmtiles {

class MatchedContents {
public:
    explicit MatchedContents(std::size_t budget) : budget_(budget) {}

    // The bytes kept for `number`, or null.
    const std::string* find(std::uint32_t number) const {
        if (bytes_.empty()) return nullptr;
        const auto it = bytes_.find(number);
        return it == bytes_.end() ? nullptr : &it->second;
    }

    // `number`, of `bytes`, was matched once more.
    void matched(std::uint32_t number, std::string_view bytes) {
        std::uint32_t& noted = once_[number % once_.size()];
        if (noted != number + 1) {
            noted = number + 1;
            return;
        }
        if (bytes.size() > budget_) return;
        if (size_ + bytes.size() > budget_) {
            decltype(bytes_)().swap(bytes_);
            size_ = 0;
        }
        size_ += bytes.size();
        bytes_.emplace(number, std::string(bytes));
    }

private:
    const std::size_t budget_;
    std::size_t size_ = 0;
    std::unordered_map<std::uint32_t, std::string> bytes_;
    std::array<std::uint32_t, 256> once_{};  // numbers + 1 matched once, by number modulo
};

}  // namespace orvane::pmtiles
