#pragma once
// What the fuzz targets share: the input as text, a check that stops the run
// with a message (assert is compiled out of an optimised build), and pieces
// of one input taken apart.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Stops the run when `condition` is false; libFuzzer then keeps the input.
#define FUZZ_CHECK(condition)                                                           \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                               \
        }                                                                               \
    } while (false)

namespace orvane::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Takes pieces off the front of an input: a byte steering the target, then
// texts whose lengths the input chooses.
class InputPieces {
public:
    explicit InputPieces(std::string_view input) : rest_(input) {}

    // The next byte, 0 once the input is used up.
    unsigned char byte() {
        if (rest_.empty()) return 0;
        const auto value = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    // A text of up to `limit` bytes, its length read from the next byte.
    std::string_view text(std::size_t limit = 255) {
        const std::size_t wanted = byte() % (limit + 1);
        const std::size_t length = wanted < rest_.size() ? wanted : rest_.size();
        const std::string_view piece = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return piece;
    }

    std::string_view rest() const { return rest_; }
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace orvane::fuzz
