#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engines/step_runner.hpp"
#include "script_engines.hpp"

namespace orvane {
namespace {

using testing::ScriptDir;

struct CaptureCase {
    const char* name;
    std::string body;
    bool ok;
    std::string text;
};

TEST(RunCapture, AnswersStdoutOnSuccessAndTheWholeStderrOtherwise) {
    const CaptureCase cases[] = {
        {"success", "echo '{\"a\": 1}'; echo noise >&2", true, "{\"a\": 1}\n"},
        {"stdout decoded with replacement", "printf 'caf\\303\\251 \\377'", true, "caf\xC3\xA9 \xEF\xBF\xBD"},
        {"stdin is empty, not inherited", "readlink /proc/$$/fd/0", true, "/dev/null\n"},
        {"failure keeps stderr untrimmed", "echo out; printf '  ERROR 4: no such file\\n  more  \\n' >&2; exit 4",
         false, "  ERROR 4: no such file\n  more  \n"},
        {"failure with silent stderr", "echo out; exit 1", false, ""},
        {"death by a signal", "echo dying >&2; kill -9 $$", false, "dying\n"},
        {"stderr decoded with replacement", "printf '\\377x' >&2; exit 1", false, "\xEF\xBF\xBDx"},
    };
    for (const auto& c : cases) {
        ScriptDir dir;
        auto result = run_capture(dir.script("gdalinfo", c.body), {}, {});
        ASSERT_EQ(result.has_value(), c.ok) << c.name;
        EXPECT_EQ(c.ok ? *result : result.error(), c.text) << c.name;
    }
}

TEST(RunCapture, ReadsLargeOutputOnBothStreamsWithoutBlocking) {
    ScriptDir dir;
    ScriptDir::write(dir / "big", std::string(5u << 20, 'x'));
    const auto engine = dir.script("gdalinfo", "cat '" + (dir / "big").string() + "' >&2 &\ncat '" +
                                                   (dir / "big").string() + "'\nwait");
    auto result = run_capture(engine, {}, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 5u << 20);
}

TEST(RunCapture, ProgramsThatCannotRun) {
    ScriptDir dir;
    const auto missing = dir / "gdalinfo";
    const auto not_executable = dir.script("not-executable", "exit 0");
    ::chmod(not_executable.c_str(), 0644);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {missing, "engine not found: " + missing.string()},
        {not_executable, "Permission denied"},
    };
    for (const auto& [program, error] : cases) {
        auto result = run_capture(program, {"-json", "x.tif"}, {});
        ASSERT_FALSE(result) << program;
        EXPECT_EQ(result.error(), error);
    }
}

TEST(RunCapture, PassesArgumentsVerbatim) {
    ScriptDir dir;
    const auto engine = dir.script("args", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    auto result = run_capture(engine, {"-json", "a file;$(rm -rf x)", ""}, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "[-json][a file;$(rm -rf x)][]");
}

TEST(RunCapture, RefusesAnArgumentThatANulWouldCutShort) {
    ScriptDir dir;
    const auto engine = dir.script("args", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    auto result = run_capture(engine, {"-json", std::string("/data/real.tif\0.evil", 21)}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Invalid argument");
}

}  // namespace
}  // namespace orvane
