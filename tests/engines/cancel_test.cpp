// Cancellation through ConvertState at each moment it can arrive, and the
// runner's own paths where its registration vanished or the wait failed.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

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
    if (lines) return run_step_lines({sink, state, "job"}, program, {}, {}, "Reading points", {0.0, 0.8},
                                     on_line);
    return run_step({sink, state, "job"}, program, {}, {}, "Warping", {0.1, 0.5});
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
    auto result = run_step({sink, state, "job"}, engine, {}, {}, "Warping", {0.0, 1.0});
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

// A job may run several engines at once: each is registered by its own
// process group, the end of one leaves the other registered, and one cancel
// kills every engine still running.
TEST(Cancel, KillsEveryEngineOfTheJobAndTheEndOfOneLeavesTheOthersRegistered) {
    ScriptDir dir;
    const auto go = dir / "go";
    auto engine = [&](const std::string& name) {
        return dir.script(name, "echo $$ > " + quoted(dir / (name + ".pid")) + "\nwhile [ ! -e " + quoted(go) +
                                    " ]; do sleep 0.01; done\nexit 0");
    };
    const auto first = engine("gdalwarp");
    const auto blocked = {dir.script("gdaladdo", "echo $$ > " + quoted(dir / "gdaladdo.pid") + "\nexec sleep 60"),
                          dir.script("pmtiles", "echo $$ > " + quoted(dir / "pmtiles.pid") + "\nexec sleep 60")};
    ConvertState state;
    RecordingSink sink;
    auto first_run = std::async(std::launch::async, [&] { return run_either(false, sink, state, first); });
    std::vector<std::future<StepResult>> blocked_runs;
    for (const auto& program : blocked) {
        blocked_runs.push_back(std::async(std::launch::async, [&, program] { return run_either(true, sink, state, program); }));
    }
    std::vector<pid_t> blocked_pids;
    for (const char* name : {"gdaladdo", "pmtiles"}) blocked_pids.push_back(read_pid(dir / (std::string(name) + ".pid")));
    ASSERT_GT(read_pid(dir / "gdalwarp.pid"), 0);
    ScriptDir::write(go, "1");
    EXPECT_TRUE(first_run.get());
    // The runners register right after their engines started; give them time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel_file(state, "job");
    for (std::size_t i = 0; i < blocked_runs.size(); ++i) {
        auto result = blocked_runs[i].get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "cancelled");
        ASSERT_GT(blocked_pids[i], 0);
        EXPECT_TRUE(process_gone(blocked_pids[i]));
    }
}

TEST(Cancel, AnEntryOfAnotherGroupOrJobIsNotRemoved) {
    ConvertState state;
    state.register_running("job", 4242);
    EXPECT_FALSE(state.remove_running("job", 4243));
    EXPECT_FALSE(state.remove_running("other", 4242));
    EXPECT_TRUE(state.remove_running("job", 4242));
    EXPECT_FALSE(state.remove_running("job", 4242));
}

// An engine that starts helpers of its own (py3dtiles' workers, say): a
// cancel kills them with it, for both runners.
TEST(Cancel, KillsWhatTheEngineStartedToo) {
    for (bool lines : {false, true}) {
        SCOPED_TRACE(lines ? "run_step_lines" : "run_step");
        ScriptDir dir;
        const auto helper_pid = dir / "helper";
        const auto pid_file = dir / "pid";
        const auto engine = dir.script("python3", "sleep 60 &\necho $! > " + quoted(helper_pid) + "\necho $$ > " +
                                                      quoted(pid_file) + "\nwait");
        ConvertState state;
        RecordingSink sink;
        auto canceller = std::async(std::launch::async, [&] {
            (void)read_pid(pid_file);
            cancel_file(state, "job");
            return read_pid(helper_pid);
        });
        auto result = run_either(lines, sink, state, engine);
        const pid_t helper = canceller.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "cancelled");
        ASSERT_GT(helper, 0);
        EXPECT_TRUE(testing::process_ends(helper)) << "the helper outlived the cancel";
    }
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
