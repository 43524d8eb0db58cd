// The kept end of an engine's stream, fed in pieces of the sizes the input
// chooses: bounded, the end of what was appended, and whole UTF-8 characters
// when the stream was UTF-8.

#include <string>

#include "engines/output_tail.hpp"
#include "engines/utf8.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::fuzz::InputPieces input(orvane::fuzz::as_text(data, size));
    orvane::OutputTail tail;
    std::string stream;
    while (!input.empty()) {
        // Pieces up to 8 KiB: one byte picks a length class, the next the length.
        const std::size_t scale = (input.byte() % 4) * 2048 + 255;
        const std::string_view piece = input.text(scale);
        tail.append(piece);
        stream.append(piece);
        FUZZ_CHECK(tail.text().size() <= orvane::OutputTail::kLimit);
        FUZZ_CHECK(stream.ends_with(tail.text()));
        if (stream.size() <= orvane::OutputTail::kLimit) FUZZ_CHECK(tail.text() == stream);
    }
    if (orvane::is_valid_utf8(stream)) FUZZ_CHECK(orvane::is_valid_utf8(tail.text()));
    return 0;
}
