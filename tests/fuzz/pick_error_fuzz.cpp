// The one line for the user out of an engine's output: pick_error over both
// streams and last_error_line over an error text. Either answers one trimmed
// line that the engine printed, or its own fallback.

#include <string>

#include "base/text_trim.hpp"
#include "engines/pick_error.hpp"
#include "fuzz_check.hpp"
#include "inspect/last_error_line.hpp"

namespace {

// One line, trimmed, printed by the engine: part of one of the texts.
bool is_printed_line(const std::string& line, std::string_view first, std::string_view second) {
    return line.find('\n') == std::string::npos && orvane::trim_whitespace(line) == line &&
           (first.find(line) != std::string_view::npos ||
            second.find(line) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::fuzz::InputPieces input(orvane::fuzz::as_text(data, size));
    const std::string_view first = input.text(1024);
    const std::string_view second = input.rest();

    const std::string picked = orvane::pick_error(first, second);
    FUZZ_CHECK(picked == "see logs" || is_printed_line(picked, first, second));
    FUZZ_CHECK(!picked.empty());

    const std::string last = orvane::last_error_line(second);
    FUZZ_CHECK(second.empty() ? last == "unknown error" : is_printed_line(last, second, {}));
    return 0;
}
