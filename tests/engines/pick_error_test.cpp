#include "engines/pick_error.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct PickCase {
    const char* name;
    std::string first;
    std::string second;
    std::string expected;
};

TEST(PickError, ChoosesTheLastFailureLineElseTheLastLineElseSeeLogs) {
    const PickCase cases[] = {
        {"last matching line of the first text, later lines passed over",
         "ERROR 1: first problem\nWarning: Failed to open x\nplain trailing line\n", "",
         "Warning: Failed to open x"},
        {"a feature tippecanoe can't read, its progress line printed after it",
         "x.geojsons:1: malformed point: in JSON object []\nRead 0.00 million features\n", "",
         "x.geojsons:1: malformed point: in JSON object []"},
        {"any letter case", "one\nCANNOT write here\ntwo", "", "CANNOT write here"},
        {"substring counts", "Terrors ahead\nok", "", "Terrors ahead"},
        {"first text wins over the second", "error A\n", "error B\n", "error A"},
        {"second text when the first has none", "progress 10 20\n", "out\n  ERROR: in stdout  \nmore\n",
         "ERROR: in stdout"},
        {"second text even when the first is blank", " \n", "Failed badly\n", "Failed badly"},
        {"CRLF line ends", "a\r\nERROR x\r\nb\r\n", "", "ERROR x"},
        {"matching line is trimmed, including wide spaces", "\xC2\xA0 ERROR: nbsp \xE3\x80\x80\n", "",
         "ERROR: nbsp"},
        {"fallback: last line of the trimmed first text", "line one\nline two\n\n  \n", "", "line two"},
        {"fallback line is trimmed", "only   \t", "", "only"},
        {"fallback never uses the second text", "", "something on stdout\n", "see logs"},
        {"nothing at all", "", "", "see logs"},
        {"white space only", " \r\n\t", "", "see logs"},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_error(c.first, c.second), c.expected) << c.name;
}

}  // namespace
}  // namespace orvane
