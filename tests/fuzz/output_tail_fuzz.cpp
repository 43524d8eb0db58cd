// The kept end of an engine's stream, fed in pieces of the sizes the input
// chooses: bounded; the end of what was appended in whole lines, but for its
// first line, which may be shortened in its middle; and whole UTF-8
// characters when the stream was UTF-8.

#include <string>

#include "base/utf8.hpp"
#include "engines/output_tail.hpp"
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
        const std::string& kept = tail.text();
        FUZZ_CHECK(kept.size() <= orvane::OutputTail::kLimit);
        if (stream.size() <= orvane::OutputTail::kLimit) FUZZ_CHECK(kept == stream);
        if (stream.ends_with(kept)) continue;
        // The first line was shortened: "…" stands in it, and what follows it
        // is the stream's end, starting at a line of its own.
        const std::size_t first_end = kept.find('\n');
        const std::string_view first = std::string_view(kept).substr(0, first_end);
        FUZZ_CHECK(first.find("\xE2\x80\xA6") != std::string_view::npos);
        if (first_end == std::string::npos) continue;
        const std::string_view rest = std::string_view(kept).substr(first_end + 1);
        FUZZ_CHECK(stream.ends_with(rest));
        FUZZ_CHECK(stream.size() > rest.size() && stream[stream.size() - rest.size() - 1] == '\n');
    }
    if (orvane::is_valid_utf8(stream)) FUZZ_CHECK(orvane::is_valid_utf8(tail.text()));
    return 0;
}
