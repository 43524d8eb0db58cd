// UTF-8 decoding with replacement, white-space trimming, the output tail and
// the percentage scan: the text handling behind every engine's output.

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <random>
#include <string>

#include "base/text_trim.hpp"
#include "base/utf8.hpp"
#include "engines/output_tail.hpp"
#include "engines/progress_scan.hpp"

namespace orvane {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct LossyCase {
    const char* name;
    std::string bytes;
    std::string text;
};

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
    const LossyCase cases[] = {
        {"ascii", "abc 123", "abc 123"},
        {"empty", "", ""},
        {"valid multi-byte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"literal U+FFFD stays", R, R},
        {"lone 0xFF", "\xFF", R},
        {"stray continuation", "a\x80" "b", "a" + R + "b"},
        {"truncated 3-byte at end", "x\xE2\x82", "x" + R},
        {"truncated 3-byte before ASCII", "\xE2\x82(", R + "("},
        {"truncated 4-byte", "\xF0\x9F\x98!", R + "!"},
        {"overlong 2-byte", "\xC0\xAF", R + R},
        {"overlong 3-byte", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        {"invalid after a long ASCII run", "0123456789abcdef\xFFghijklmnopqrstuv",
         "0123456789abcdef" + R + "ghijklmnopqrstuv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.name;
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.name;
    }
}

TEST(TrimWhitespace, RemovesAsciiAndUnicodeSpaceAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"  \t plain \r\n", "plain"},
        {"\xC2\xA0\xE3\x80\x80 wide \xE2\x80\xAF", "wide"},
        {"inner  space kept", "inner  space kept"},
        {" \n\t ", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(trim_whitespace(input), expected) << input;
}

TEST(OutputTail, KeepsShortTextWhole) {
    OutputTail tail;
    tail.append(std::string(3000, 'a'));
    tail.append(std::string(1000, 'b'));
    EXPECT_EQ(tail.text().size(), 4000u);
}

const std::string kEllipsis = "\xE2\x80\xA6";

TEST(OutputTail, CutsToItsLastWholeLinesOnceBeyondFourThousandBytes) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string expected;
    };
    const std::string early = "ERROR 1: early\n";
    const std::string lines = [] {
        std::string text;
        for (int i = 0; i < 150; ++i) text += "line " + std::to_string(1000 + i) + "\n";  // 10 bytes each
        return text;
    }();
    const Case cases[] = {
        {"whole lines, the one across the cut shortened to the room left",
         {early, std::string(2500, 'a') + "\n", lines},
         std::string(248, 'a') + kEllipsis + std::string(248, 'a') + "\n" + lines},
        {"less than 80 bytes of room drops the line across the cut",
         {std::string(2100, 'a') + "\n", std::string(1930, 'b') + "\n"},
         std::string(1930, 'b') + "\n"},
        {"a line longer than the tail keeps its start and its end",
         {"ERROR 4: " + std::string(4500, 'p') + ": No such file or directory\n"},
         "ERROR 4: " + std::string(989, 'p') + kEllipsis + std::string(971, 'p') +
             ": No such file or directory\n"},
        {"a line still being written keeps its start across cuts",
         {"0...", std::string(3000, '1'), std::string(3000, '2'), std::string(3000, '3'), "...100 - done."},
         "0..." + std::string(994, '1') + kEllipsis + std::string(999, '3') + "...100 - done."},
    };
    for (const Case& c : cases) {
        OutputTail tail;
        for (const auto& piece : c.pieces) tail.append(piece);
        EXPECT_EQ(tail.text(), c.expected) << c.name;
        EXPECT_LE(tail.text().size(), OutputTail::kLimit) << c.name;
    }
}

TEST(OutputTail, NeverCutsInsideAMultiByteCharacter) {
    // 2001 'x', then euro signs (3 bytes each): the plain middle and end cuts
    // land inside characters.
    std::string text(2001, 'x');
    while (text.size() <= 4000) text += "\xE2\x82\xAC";
    OutputTail tail;
    tail.append(text);
    EXPECT_LE(tail.text().size(), OutputTail::kKeep);
    EXPECT_TRUE(is_valid_utf8(tail.text()));
    const auto ellipsis = tail.text().find(kEllipsis);
    ASSERT_NE(ellipsis, std::string::npos);
    EXPECT_EQ(tail.text().substr(ellipsis + kEllipsis.size(), 3), "\xE2\x82\xAC");
}

TEST(OutputTail, TenMegabytesInChunksStayWithinTheBound) {
    OutputTail tail;
    const std::string chunk = std::string(4090, '7') + " 50%\n";
    std::size_t largest = 0;
    for (std::size_t total = 0; total < 10u << 20; total += chunk.size()) {
        tail.append(chunk);
        largest = std::max(largest, tail.text().size());
    }
    EXPECT_LE(largest, OutputTail::kLimit);
    EXPECT_TRUE(tail.text().ends_with(" 50%\n"));
}

TEST(MaxPercentage, TakesTheLargestAsciiRunUpToOneHundred) {
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"0...10...20...30...40...50...60...70...80...90...100 - done.", 100},
        {"3 4 120", 4},
        {"99999999999", std::nullopt},
        {"99999999999 7", 7},
        {"4294967295 and 4294967296", std::nullopt},
        {"000050", 50},
        {"12abc34", 34},
        {"x101y100z", 100},
        {"no digits here", std::nullopt},
        {"", std::nullopt},
        {"\xD9\xA1\xD9\xA2 Arabic-Indic digits", std::nullopt},
        {"\xE0\xA5\xAB" "0 Devanagari five then ASCII zero", 0},
        {"5" + R + "6", 6},
        {std::string(15, 'x') + "42" + std::string(20, 'y'), 42},
        {std::string(16, 'x') + "7", 7},
        {std::string(40, '.') + "101" + std::string(20, ':') + "9", 9},
        {std::string(30, '0') + "99", 99},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(max_percentage(text), expected) << text;
}

// A plain reference: every maximal run parsed with from_chars as a 32-bit value.
std::optional<std::uint32_t> reference_max(std::string_view text) {
    std::optional<std::uint32_t> best;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        std::uint32_t value;
        auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + j, value);
        if (ec == std::errc() && value <= 100 && (!best || value > *best)) best = value;
        i = j;
    }
    return best;
}

TEST(MaxPercentage, AgreesWithAPlainScanOnRandomText) {
    std::mt19937 random(12345);
    const std::string alphabet = "0123456789000111.. x\xFF\x80%";
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 200, ' ');
        for (auto& c : text) c = alphabet[random() % alphabet.size()];
        ASSERT_EQ(max_percentage(text), reference_max(text)) << text;
    }
}

}  // namespace
}  // namespace orvane
