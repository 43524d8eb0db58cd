// run_step_lines against real child processes: standard output handed over
// line by line, and the point-cloud failure message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/step_runner.hpp"
#include "script_engines.hpp"
#include "support/recording_sink.hpp"

namespace orvane {
namespace {

using testing::RecordingSink;
using testing::ScriptDir;

struct Collected {
    std::vector<std::string> lines;
    LineHandler handler() {
        return [this](std::string_view line) -> std::optional<std::pair<std::string, double>> {
            lines.emplace_back(line);
            if (line.starts_with("at ")) return std::pair{"Tiling", std::stod(std::string(line.substr(3)))};
            return std::nullopt;
        };
    }
};

StepResult run_lines(RecordingSink& sink, const std::filesystem::path& program, Collected& collected) {
    ConvertState state;
    return run_step_lines({sink, state, "pc"}, program, {}, {}, "Reading points", {0.0, 0.8},
                          collected.handler());
}

TEST(RunStepLines, HandsOverLinesWithoutTheirEndsAndScalesFractionsIntoTheStep) {
    ScriptDir dir;
    const auto engine = dir.script("python3", "printf 'first\\r\\nat 0.5\\n\\nat 2\\nat -1\\nlast without newline'");
    RecordingSink sink;
    Collected collected;
    ASSERT_TRUE(run_lines(sink, engine, collected));
    const std::vector<std::string> lines = {"first", "at 0.5", "", "at 2", "at -1", "last without newline"};
    EXPECT_EQ(collected.lines, lines);
    const std::vector<std::string> stages = {"Reading points", "Tiling", "Tiling", "Tiling", "Reading points"};
    EXPECT_EQ(sink.stages(), stages);
    const std::vector<double> fractions = {0.0, 0.4, 0.8, 0.0, 0.8};
    testing::expect_fractions(sink.fractions(), fractions);
}

// Such a line (a path the engine prints in its own bytes) is left out and the
// reading goes on: an engine whose output is no longer read would die of a
// broken pipe at its next line.
TEST(RunStepLines, ALineThatIsNotUtf8IsLeftOut) {
    ScriptDir dir;
    const auto engine = dir.script("python3", "printf 'one\\n\\377two\\n'; sleep 0.2; echo three");
    RecordingSink sink;
    Collected collected;
    ASSERT_TRUE(run_lines(sink, engine, collected));
    EXPECT_EQ(collected.lines, (std::vector<std::string>{"one", "three"}));
}

struct LinesFailure {
    const char* name;
    std::string stderr_text;
    std::string body;
    std::string error;
};

TEST(RunStepLines, FailuresArePrefixedAndChosenFromStderrThenStdout) {
    const std::string filler(4100, 'f');
    const LinesFailure cases[] = {
        {"stderr error line", "Traceback\nValueError: bad header\n  hint\n", "exit 1",
         "point-cloud tiler failed: ValueError: bad header"},
        {"stdout tail when stderr has no error line", "", "echo 'Submit next portion'; echo 'writer failed'; exit 1",
         "point-cloud tiler failed: writer failed"},
        {"silent failure", "", "exit 2", "point-cloud tiler failed: see logs"},
        {"only the last 4000 bytes of stderr are searched", "ERROR early\n" + filler + "\nlast words\n", "exit 1",
         "point-cloud tiler failed: last words"},
        {"a line longer than the window keeps its start and end",
         "ERROR early\nOSError: " + std::string(5000, 'p') + ": cannot open\n", "exit 1",
         "point-cloud tiler failed: OSError: " + std::string(1989, 'p') + "\xE2\x80\xA6" + std::string(1985, 'p') +
             ": cannot open"},
        {"stderr that is not UTF-8 is dropped", "ERROR \xFF\n", "exit 1", "point-cloud tiler failed: see logs"},
    };
    for (const auto& c : cases) {
        ScriptDir dir;
        ScriptDir::write(dir / "stderr", c.stderr_text);
        const auto engine = dir.script("python3", "cat '" + (dir / "stderr").string() + "' >&2\n" + c.body);
        RecordingSink sink;
        Collected collected;
        auto result = run_lines(sink, engine, collected);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

TEST(RunStepLines, MissingInterpreterIsNamed) {
    ScriptDir dir;
    RecordingSink sink;
    Collected collected;
    auto result = run_lines(sink, dir / "py3d" / "bin" / "python3", collected);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "engine not found: " + (dir / "py3d" / "bin" / "python3").string());
    EXPECT_TRUE(sink.events().empty());
}

}  // namespace
}  // namespace orvane
