// The reader of pmtiles' output, fed in pieces of the sizes the input
// chooses: the same text and percentages as the whole output read at once;
// a bounded text of trimmed, non-empty lines without carriage returns;
// percentages of at most 100; and UTF-8 text when the output was UTF-8.

#include <string>
#include <vector>

#include "base/text_trim.hpp"
#include "base/utf8.hpp"
#include "engines/output_tail.hpp"
#include "engines/pmtiles_output.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::fuzz::InputPieces input(orvane::fuzz::as_text(data, size));
    orvane::PmtilesOutput pieces;
    std::vector<std::uint32_t> piece_percentages;
    std::string stream;
    // A few long pieces as well as short ones, so that lines grow past the
    // longest line the reader keeps.
    const unsigned repeats = input.byte() % 4 + 1;
    while (!input.empty()) {
        const std::size_t scale = (input.byte() % 4) * 2048 + 255;
        const std::string_view piece = input.text(scale);
        for (unsigned i = 0; i < repeats; ++i) {
            for (auto p : pieces.append(piece)) piece_percentages.push_back(p);
            stream.append(piece);
        }
    }
    for (auto p : pieces.finish()) piece_percentages.push_back(p);

    orvane::PmtilesOutput whole;
    std::vector<std::uint32_t> whole_percentages = whole.append(stream);
    for (auto p : whole.finish()) whole_percentages.push_back(p);
    FUZZ_CHECK(pieces.text() == whole.text());
    FUZZ_CHECK(piece_percentages == whole_percentages);
    FUZZ_CHECK(orvane::pmtiles_text(stream) == whole.text());

    const std::string& text = whole.text();
    FUZZ_CHECK(text.size() <= orvane::OutputTail::kLimit);
    FUZZ_CHECK(text.find('\r') == std::string::npos);
    FUZZ_CHECK(text.empty() || text.back() == '\n');
    for (std::uint32_t p : whole_percentages) FUZZ_CHECK(p <= 100);
    if (orvane::is_valid_utf8(stream)) FUZZ_CHECK(orvane::is_valid_utf8(text));
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        FUZZ_CHECK(!line.empty());
        // A line shortened in its middle may end at "…" next to a space.
        if (line.find("\xE2\x80\xA6") == std::string_view::npos) FUZZ_CHECK(orvane::trim_whitespace(line) == line);
        rest.remove_prefix(end + 1);
    }
    return 0;
}
