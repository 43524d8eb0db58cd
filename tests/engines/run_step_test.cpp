// run_step against real child processes: small shell scripts standing in for
// engines that report progress, fail in various ways or print a lot.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engines/step_runner.hpp"
#include "script_engines.hpp"
#include "support/recording_sink.hpp"

namespace orvane {
namespace {

using testing::RecordingSink;
using testing::ScriptDir;

StepResult run(RecordingSink& sink, const std::filesystem::path& program, double start, double span,
               const Envs& envs = {}) {
    ConvertState state;
    return run_step({sink, state, "job"}, program, {}, envs, "Reprojecting", {start, span});
}

TEST(RunStep, OneChunkOfDottedPercentagesGivesOneEventAtItsMaximum) {
    ScriptDir dir;
    const auto engine = dir.script("gdalwarp", "printf '0...10...20...30...40...50...60...70...80...90...100 - done.' >&2");
    RecordingSink sink;
    ASSERT_TRUE(run(sink, engine, 0.45, 0.25));
    const std::vector<double> expected = {0.45, 0.7, 0.7};  // start, the chunk, the end
    testing::expect_fractions(sink.fractions(), expected);
    for (const auto& e : sink.events()) {
        EXPECT_EQ(e.name, "convert:progress");
        EXPECT_EQ(e.payload["id"], "job");
        EXPECT_EQ(e.payload["stage"], "Reprojecting");
    }
}

TEST(RunStep, EachChunkReportsItsOwnMaximumEvenWhenSmaller) {
    ScriptDir dir;
    // The second chunk is written only after the first one's event arrived.
    const auto engine = dir.script("gdal_translate",
                                   "printf '3 4 120' >&2\n"
                                   "while [ ! -e '" + (dir / "go").string() + "' ]; do sleep 0.01; done\n"
                                   "printf '2 and 99999999999' >&2");
    RecordingSink sink([&](std::string_view, const nlohmann::ordered_json& payload) {
        if (payload["fraction"].get<double>() > 0.0) ScriptDir::write(dir / "go", "1");
    });
    ASSERT_TRUE(run(sink, engine, 0.0, 1.0));
    const std::vector<double> expected = {0.0, 0.04, 0.02, 1.0};
    testing::expect_fractions(sink.fractions(), expected);
}

TEST(RunStep, ANumberSplitByTheChunkBoundaryCountsAsTwo) {
    ScriptDir dir;
    // One write of 4097 bytes: the first 4096-byte chunk ends with "1", the next holds "2".
    ScriptDir::write(dir / "text", std::string(4095, '.') + "12");
    const auto engine = dir.script("pmtiles", "cat '" + (dir / "text").string() + "' >&2");
    RecordingSink sink;
    ASSERT_TRUE(run(sink, engine, 0.0, 1.0));
    const std::vector<double> expected = {0.0, 0.01, 0.02, 1.0};
    testing::expect_fractions(sink.fractions(), expected);
}

struct FailureCase {
    const char* name;
    std::string program;
    std::string body;
    std::string error;
};

TEST(RunStep, FailuresAreWordedFromTheEngineOutput) {
    const FailureCase cases[] = {
        {"last failure line of stderr", "gdalwarp",
         "printf 'ERROR 1: first\\nWarning 1: Failed to open x\\n  later line without the words\\n' >&2; exit 1",
         "gdalwarp failed: Warning 1: Failed to open x"},
        {"silent exit 2", "gdalwarp", "exit 2", "gdalwarp failed: see logs"},
        {"stdout holds the error line", "gdaladdo", "echo 'ERROR 4: from stdout'; echo 10 >&2; exit 1",
         "gdaladdo failed: ERROR 4: from stdout"},
        {"stdout without error words is not a fallback", "gdaladdo", "echo 'just output'; exit 1",
         "gdaladdo failed: see logs"},
        {"stdout that is not UTF-8 is dropped", "pmtiles", "printf '\\377 error in stdout\\n'; exit 1",
         "pmtiles failed: see logs"},
        {"stderr that is not UTF-8 is decoded with replacement", "pmtiles",
         "printf 'bad \\377 ERROR\\n' >&2; exit 1", "pmtiles failed: bad \xEF\xBF\xBD ERROR"},
        {"death by a signal says which", "gdal_translate", "echo 'about to go' >&2; kill -9 $$",
         "gdal_translate failed: about to go (killed by signal 9 (SIGKILL))"},
        {"the system's reason on a line before the failure's", "gdal_translate",
         "printf '_tiffWriteProc: No space left on device.\\nERROR 1: Write error at scanline 0\\n' >&2; exit 1",
         "gdal_translate failed: ERROR 1: Write error at scanline 0 (No space left on device)"},
        {"name that is not UTF-8", "\xFFtool", "exit 1", "engine failed: see logs"},
    };
    for (const auto& c : cases) {
        ScriptDir dir;
        RecordingSink sink;
        auto result = run(sink, dir.script(c.program, c.body), 0.0, 1.0);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        // The end event belongs to success only.
        for (double f : sink.fractions()) EXPECT_LT(f, 1.0) << c.name;
    }
}

TEST(RunStep, ProgramsThatCannotRunNameThemselves) {
    ScriptDir dir;
    const auto missing = dir / "gdalwarp";
    const auto not_executable = dir.script("not-executable", "exit 0");
    ::chmod(not_executable.c_str(), 0644);
    const auto no_interpreter = dir / "no-interpreter";
    ScriptDir::write(no_interpreter, "exit 0\n");
    ::chmod(no_interpreter.c_str(), 0755);

    const std::pair<std::filesystem::path, std::string> cases[] = {
        {missing, "engine not found: " + missing.string()},
        {not_executable, "failed to start " + not_executable.string() + ": Permission denied"},
        {dir.path(), "failed to start " + dir.path().string() + ": Permission denied"},
        {no_interpreter, "failed to start " + no_interpreter.string() + ": Exec format error"},
    };
    for (const auto& [program, error] : cases) {
        RecordingSink sink;
        auto result = run(sink, program, 0.0, 1.0);
        ASSERT_FALSE(result) << program;
        EXPECT_EQ(result.error(), error);
    }
    RecordingSink sink;
    (void)run(sink, missing, 0.0, 1.0);
    EXPECT_TRUE(sink.events().empty()) << "a missing engine emits nothing";
}

TEST(RunStep, TenMegabytesOnBothStreamsNeitherBlockNorGrowTheTail) {
    ScriptDir dir;
    std::string progress;
    while (progress.size() < 10u << 20) progress += "0...10...20...30...40...50...60...70...80...90...100 - done.\n";
    ScriptDir::write(dir / "progress", progress + "ERROR 3: the last straw\n");
    ScriptDir::write(dir / "out", std::string(10u << 20, 'o'));
    const auto engine = dir.script("gdalwarp", "cat '" + (dir / "progress").string() + "' >&2 &\n"
                                               "cat '" + (dir / "out").string() + "'\nwait\nexit 1");
    RecordingSink sink;
    auto result = run(sink, engine, 0.2, 0.5);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "gdalwarp failed: ERROR 3: the last straw");
    for (double f : sink.fractions()) {
        EXPECT_GE(f, 0.2);
        EXPECT_LE(f, 0.7);
    }
}

TEST(RunStep, AppliesEnvironmentOverridesAndArguments) {
    ScriptDir dir;
    const auto engine = dir.script("check", R"([ "$1" = "a b" ] && [ "$2" = '*' ] && [ "$ORVANE_X" = "y" ] || { echo "error: got $1|$2|$ORVANE_X" >&2; exit 1; })");
    RecordingSink sink;
    ConvertState state;
    auto result = run_step({sink, state, "job"}, engine, {"a b", "*"}, {{"ORVANE_X", "y"}}, "Stage", {0, 1});
    EXPECT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace orvane
