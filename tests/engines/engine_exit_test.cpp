// The runners end when the engine they started ends, even while a process
// the engine left behind still holds its output pipes; what the engine wrote
// before its exit is all read, and what it left behind is killed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "engines/step_runner.hpp"
#include "script_engines.hpp"
#include "support/recording_sink.hpp"

namespace orvane {
namespace {

using testing::ScriptDir;
using Clock = std::chrono::steady_clock;

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// 3000 numbered lines on standard output (about 40 KB), a last error line on
// standard error, then the exit; the helper keeps both pipes open for a minute.
std::string leaves_a_helper(const std::filesystem::path& helper_pid, int status) {
    return "sleep 60 &\necho $! > " + quoted(helper_pid) +
           "\ni=0; while [ $i -lt 3000 ]; do echo \"line $i of the output\"; i=$((i+1)); done"
           "\necho 'ERROR 1: the last words' >&2\nexit " + std::to_string(status);
}

struct Outcome {
    bool ok;
    std::string text;  // the answer or the error
    std::size_t lines = 0;
};

struct RunnerCase {
    const char* runner;
    int status;
    std::function<Outcome(const std::filesystem::path& engine, std::size_t& lines)> run;
    std::string expected;
};

TEST(EngineExit, EndsTheRunEvenWhenALeftoverHelperHoldsThePipes) {
    const RunnerCase cases[] = {
        {"run_step", 1,
         [](const std::filesystem::path& engine, std::size_t&) {
             testing::RecordingSink sink;
             ConvertState state;
             auto r = run_step({sink, state, "job"}, engine, {}, {}, "Warping", {0, 1});
             return Outcome{r.has_value(), r ? "" : r.error()};
         },
         "gdalwarp failed: ERROR 1: the last words"},
        {"run_step_lines", 1,
         [](const std::filesystem::path& engine, std::size_t& lines) {
             testing::RecordingSink sink;
             ConvertState state;
             auto r = run_step_lines({sink, state, "job"}, engine, {}, {}, "Reading points", {0, 0.8},
                                     [&](std::string_view) {
                                         ++lines;
                                         return std::nullopt;
                                     });
             return Outcome{r.has_value(), r ? "" : r.error()};
         },
         "point-cloud tiler failed: ERROR 1: the last words"},
        {"run_capture", 0,
         [](const std::filesystem::path& engine, std::size_t& lines) {
             auto r = run_capture(engine, {}, {});
             if (r) lines = static_cast<std::size_t>(std::count(r->begin(), r->end(), '\n'));
             return Outcome{r.has_value(), r ? "" : r.error()};
         },
         ""},
    };
    for (const RunnerCase& c : cases) {
        SCOPED_TRACE(c.runner);
        ScriptDir dir;
        const auto helper_pid = dir / "helper";
        const auto engine = dir.script("gdalwarp", leaves_a_helper(helper_pid, c.status));
        std::size_t lines = 0;
        const auto began = Clock::now();
        const Outcome outcome = c.run(engine, lines);
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(20)) << "waited for the helper";
        EXPECT_EQ(outcome.ok, c.status == 0);
        EXPECT_EQ(outcome.text, c.expected);
        if (std::string(c.runner) != "run_step") {
            EXPECT_EQ(lines, 3000u) << "output before the exit was lost";
        }
        const pid_t helper = testing::read_pid(helper_pid);
        ASSERT_GT(helper, 0);
        EXPECT_TRUE(testing::process_ends(helper)) << "the helper outlived the engine";
    }
}

}  // namespace
}  // namespace orvane
