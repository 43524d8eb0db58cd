// Cancellation through ConvertState at each moment it can arrive, and the
// runner's own paths where its registration vanished or the wait failed.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "engines/step_runner.hpp"
#include "script_engines.hpp"
#include "support/recording_sink.hpp"

namespace orvane {
namespace {

using testing::process_gone;
using testing::process_state;
using testing::read_pid;
using testing::RecordingSink;
using testing::ScriptDir;

using Clock = std::chrono::steady_clock;

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

StepResult run_either(bool lines, RecordingSink& sink, ConvertState& state, const std::filesystem::path& program,
                      const LineHandler& on_line = [](std::string_view) { return std::nullopt; }) {
    if (lines) return run_step_lines(sink, state, "job", program, {}, {}, "Reading points", 0.0, 0.8, on_line);
    return run_step(sink, state, "job", program, 0.1, 0.5, {}, {}, "Warping");
}

TEST(Cancel, BeforeTheStepStartsNothingAndEmitsNothing) {
    for (bool lines : {false, true}) {
        ScriptDir dir;
        const auto marker = dir / "started";
        const auto engine = dir.script("gdalwarp", "touch " + quoted(marker));
        ConvertState state;
        cancel_file(state, "job");
        RecordingSink sink;
        auto result = run_either(lines, sink, state, engine);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "cancelled");
        EXPECT_TRUE(sink.events().empty());
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

TEST(Cancel, WhileTheEngineRunsKillsItAndLeavesNoProcess) {
    for (bool lines : {false, true}) {
        ScriptDir dir;
        const auto pid_file = dir / "pid";
        const auto engine = dir.script("gdalwarp", "echo $$ > " + quoted(pid_file) + "\necho 50 >&2\nexec sleep 60");
        ConvertState state;
        RecordingSink sink;
        auto canceller = std::async(std::launch::async, [&] {
            const pid_t pid = read_pid(pid_file);
            cancel_file(state, "job");
            return pid;
        });
        const auto began = Clock::now();
        auto result = run_either(lines, sink, state, engine);
        const pid_t pid = canceller.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "cancelled");
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(30));
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(process_gone(pid)) << "killed and reaped";
    }
}

TEST(Cancel, FromTheLineHandlerKillsTheRunningInterpreter) {
    ScriptDir dir;
    const auto engine = dir.script("python3", "echo '- points to process: 10'\nexec sleep 60");
    ConvertState state;
    RecordingSink sink;
    auto result = run_either(true, sink, state, engine, [&](std::string_view) {
        cancel_file(state, "job");
        return std::nullopt;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
}

// The engine has exited with status 0 but the runner has not made its last
// check yet: the sink, called for the engine's last progress chunk, waits for
// the exit and cancels then.
TEST(Cancel, AfterTheEngineExitedButBeforeTheLastCheckStillCancels) {
    ScriptDir dir;
    const auto pid_file = dir / "pid";
    const auto engine = dir.script("gdalwarp", "echo $$ > " + quoted(pid_file) + "\nprintf 50 >&2\nexit 0");
    ConvertState state;
    bool saw_exit = false;
    RecordingSink sink([&](std::string_view, const nlohmann::ordered_json& payload) {
        if (payload["fraction"].get<double>() != 0.5) return;
        const pid_t pid = read_pid(pid_file);
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (process_state(pid) != 'Z' && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        saw_exit = process_state(pid) == 'Z';
        cancel_file(state, "job");
    });
    auto result = run_step(sink, state, "job", engine, 0.0, 1.0, {}, {}, "Warping");
    EXPECT_TRUE(saw_exit);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_DOUBLE_EQ(sink.fractions().back(), 0.5) << "no end event";
}

TEST(Cancel, IsClearedByTheCallerNotByTheRunner) {
    ScriptDir dir;
    const auto engine = dir.script("gdalwarp", "exit 0");
    ConvertState state;
    RecordingSink sink;
    cancel_file(state, "job");
    EXPECT_FALSE(run_either(false, sink, state, engine));
    EXPECT_FALSE(run_either(false, sink, state, engine));
    state.clear_cancelled("job");
    EXPECT_TRUE(run_either(false, sink, state, engine));
    cancel_file(state, "never-ran");  // unknown ids are accepted silently
    EXPECT_TRUE(run_either(false, sink, state, engine));
}

// A second step under the same id replaces the first one's registration and
// removes it when it ends; the first step then finds its entry gone.
TEST(Cancel, AVanishedRegistrationEndsTheStepAsCancelledAndReapsTheEngine) {
    ScriptDir dir;
    const auto pid_file = dir / "pid";
    const auto go = dir / "go";
    const auto first = dir.script("gdalwarp", "echo $$ > " + quoted(pid_file) + "\nwhile [ ! -e " + quoted(go) +
                                                  " ]; do sleep 0.01; done\nexit 0");
    const auto second = dir.script("gdaladdo", "exit 0");
    ConvertState state;
    RecordingSink sink;
    auto first_run = std::async(std::launch::async, [&] { return run_either(false, sink, state, first); });
    const pid_t pid = read_pid(pid_file);
    ASSERT_GT(pid, 0);
    // The first runner registers right after its engine started; give it time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(run_either(false, sink, state, second));
    ScriptDir::write(go, "1");
    auto result = first_run.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_TRUE(process_gone(pid));
}

// With SIGCHLD ignored the system reaps children itself, so waiting fails.
TEST(Cancel, AFailedWaitIsReported) {
    ScriptDir dir;
    const auto engine = dir.script("gdalwarp", "echo some output\nexit 0");
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    ConvertState state;
    RecordingSink sink;
    auto result = run_either(false, sink, state, engine);
    ::sigaction(SIGCHLD, &previous, nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "wait failed: No child processes");
}

}  // namespace
}  // namespace orvane
