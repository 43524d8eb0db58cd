// The reader of pmtiles' output: its progress bars and Go's log prefixes
// are taken out wherever they stand, what is left is the failure text; and
// the failure messages of the real engines keep what went wrong.

#include "engines/pmtiles_output.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "engines/step_runner.hpp"
#include "script_engines.hpp"
#include "support/recording_sink.hpp"

namespace orvane {
namespace {

using testing::RecordingSink;
using testing::ScriptDir;

const std::string kFull = [] {
    std::string bar;
    for (int i = 0; i < 48; ++i) bar += "\xE2\x96\x88";  // █
    return bar;
}();

struct ReadCase {
    const char* name;
    std::string output;
    std::string text;
    std::vector<std::uint32_t> percentages;
};

TEST(PmtilesOutput, TakesOutBarsAndLogPrefixesWhereverTheyStand) {
    const ReadCase cases[] = {
        {"a successful run as the tool prints it",
         "2026/12/21 05:02:00 convert.go:158: Pass 1: Assembling TileID set\n"
         "2026/12/21 05:02:00 convert.go:189: Pass 2: writing tiles\n"
         "\r   0% |                                                | (0/5, 0 it/hr) [0s:0s]\r" +
             std::string(79, ' ') + "\r\r 100% |" + kFull + "| (5/5, 1974 it/s)\n"
             "2026/12/21 05:02:00 convert.go:243: # of addressed tiles:  5\n",
         "Pass 1: Assembling TileID set\nPass 2: writing tiles\n# of addressed tiles:  5\n", {0, 100}},
        {"a failure logged straight after the bar",
         "\r   0% |       | (0/285, 0 it/hr) [0s:0s]2026/12/21 05:02:04 main.go:223: Failed to convert "
         "/d/x.mbtiles, database disk image is malformed\n",
         "Failed to convert /d/x.mbtiles, database disk image is malformed\n", {0}},
        {"redraws one after another, then the output ends without a line end",
         "\r  10% |\xE2\x96\x88   | (1/10, 5 it/s) [0s:1s]\r  20% |\xE2\x96\x88\xE2\x96\x88  | (2/10, 5 it/s) [0s:1s]"
         "\r  30% |\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88 | (3/10, 5 it/s) [1s:1s]",
         "", {10, 20, 30}},
        {"a bar inside other text, a prefix with microseconds and a long file name",
         "before  45% |== | (9/20, 1 it/s) [0s:0s] after\n"
         "2026/12/21 05:02:04.123456 github.com/x/pmtiles/convert.go:12: next\n",
         "before   after\nnext\n", {45}},
        {"look-alikes stay",
         "120% |x| (1/2)\n5% | no bar\n2026/12/21 05:02:04 main.go223: no line number\n"
         "12026/12/21 05:02:04 main.go:1: digit before\n2026/12/21 05:02:04 main.c:1: not Go\n",
         "120% |x| (1/2)\n5% | no bar\n2026/12/21 05:02:04 main.go223: no line number\n"
         "12026/12/21 05:02:04 main.go:1: digit before\n2026/12/21 05:02:04 main.c:1: not Go\n", {}},
        {"carriage returns and line feeds both end lines; blank ones go", "a\r\n\r\nb\rc\n  \n", "a\nb\nc\n", {}},
    };
    for (const ReadCase& c : cases) {
        PmtilesOutput whole;
        std::vector<std::uint32_t> percentages = whole.append(c.output);
        for (auto p : whole.finish()) percentages.push_back(p);
        EXPECT_EQ(whole.text(), c.text) << c.name;
        EXPECT_EQ(percentages, c.percentages) << c.name;
        EXPECT_EQ(pmtiles_text(c.output), c.text) << c.name;

        // Byte by byte, as a pipe may hand it over: the same.
        PmtilesOutput pieces;
        std::vector<std::uint32_t> piece_percentages;
        for (char b : c.output) {
            for (auto p : pieces.append(std::string_view(&b, 1))) piece_percentages.push_back(p);
        }
        for (auto p : pieces.finish()) piece_percentages.push_back(p);
        EXPECT_EQ(pieces.text(), c.text) << c.name;
        EXPECT_EQ(piece_percentages, c.percentages) << c.name;
    }
}

TEST(PmtilesOutput, StaysSmallOnEndlessOutput) {
    PmtilesOutput reader;
    const std::string redraw = "\r  50% |" + kFull + "| (5/10, 1 it/s) [0s:0s]";
    std::size_t bars = 0;
    for (int i = 0; i < 20000; ++i) bars += reader.append(redraw).size();
    EXPECT_EQ(bars, 19999u) << "the last redraw has not ended";
    EXPECT_EQ(reader.text(), "");

    // One line longer than any, of two-byte characters after an odd start.
    PmtilesOutput long_line;
    std::string noise = "z";
    for (int i = 0; i < 50000; ++i) noise += "\xC3\xA9";
    long_line.append(noise);
    long_line.finish();
    EXPECT_LE(long_line.text().size(), OutputTail::kLimit);
    EXPECT_TRUE(is_valid_utf8(long_line.text())) << "a long line is split between characters";
}

class RealEngineErrors : public ::testing::Test {
protected:
    const AppHandle app{ORVANE_RESOURCES};
    ScriptDir dir;
};

// The database cut short by one byte: the tool's log line, without its bar
// and prefix, is the message.
TEST_F(RealEngineErrors, APmtilesFailureIsOneSentence) {
    if (!std::filesystem::exists(pmtiles_bin(app))) GTEST_SKIP() << "pmtiles is not installed";
    const std::string sample = ScriptDir::read(std::filesystem::path(ORVANE_SHARED_DATA) / "mbtiles/plain_1.mbtiles");
    const auto cut = dir / "cut.mbtiles";
    ScriptDir::write(cut, sample.substr(0, sample.size() - 1));
    RecordingSink sink;
    ConvertState state;
    auto result = run_step({sink, state, "job"}, pmtiles_bin(app),
                           {"convert", cut.string(), (dir / "out.pmtiles").string()}, {},
                           "Repacking to PMTiles", {0, 1});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "pmtiles failed: Failed to convert " + cut.string() +
                                  ", Failed to step statement, sqlite: step: database disk image is malformed: "
                                  "database disk image is malformed");
}

// A path longer than the tail: the message still starts with the tool's
// error and ends with its reason.
TEST_F(RealEngineErrors, AVeryLongPathKeepsTheStartAndEndOfTheMessage) {
    if (!std::filesystem::exists(gdal_bin(app, "gdal_translate"))) GTEST_SKIP() << "GDAL is not installed";
    const std::string input = "/" + std::string(5000, 'd') + ".tif";
    RecordingSink sink;
    ConvertState state;
    auto result = run_step({sink, state, "job"}, gdal_bin(app, "gdal_translate"),
                           {"-of", "COG", input, (dir / "out.tif").string()}, gdal_envs(app), "Writing COG",
                           {0, 1});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("gdal_translate failed: ERROR 4: /ddd")) << result.error();
    EXPECT_TRUE(result.error().ends_with("ddd.tif: File name too long")) << result.error();
    EXPECT_NE(result.error().find("d\xE2\x80\xA6" "d"), std::string::npos) << result.error();
    EXPECT_LE(result.error().size(), OutputTail::kLimit + 100);
}

}  // namespace
}  // namespace orvane
