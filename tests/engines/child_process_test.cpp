// What an engine inherits: only its three standard streams, even while other
// threads start engines of their own; no blocked signals and SIGPIPE at its
// default whatever the application does with them; a process group of its
// own; and a SIGKILL when the thread that started it ends.

#include "engines/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/line_reader.hpp"
#include "engines/step_runner.hpp"
#include "script_engines.hpp"
#include "support/recording_sink.hpp"

namespace orvane {
namespace {

using testing::ScriptDir;

// Descriptors this process would hand to any child (not close-on-exec);
// whatever started the tests may have left some open.
std::set<int> inheritable_fds() {
    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.insert(fd);
    }
    return fds;
}

// Pipe descriptors above 2 that the engine holds, from `ls -l /proc/self/fd`
// lines ("... 3 -> pipe:[1234]").
std::set<int> leaked_pipes(const std::string& listing, const std::set<int>& allowed) {
    std::set<int> leaked;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const auto name = line.rfind(' ', arrow - 1);
        const int fd = std::stoi(line.substr(name + 1, arrow - name - 1));
        const bool pipe = line.compare(arrow + 4, 5, "pipe:") == 0;
        if (fd > 2 && pipe && !allowed.contains(fd)) leaked.insert(fd);
    }
    return leaked;
}

TEST(ChildProcess, EnginesInheritNoPipeEndsEvenFromConcurrentSpawns) {
    ScriptDir dir;
    const auto lister = dir.script(
        "list-fds", "exec ls -l /proc/self/fd");
    const auto quick = dir.script("quick", "echo 42 >&2");
    const std::set<int> allowed = inheritable_fds();

    std::atomic<bool> stop = false;
    std::vector<std::thread> spawners;
    for (int t = 0; t < 3; ++t) {
        spawners.emplace_back([&] {
            testing::RecordingSink sink;
            ConvertState state;
            while (!stop) (void)run_step({sink, state, "other"}, quick, {}, {}, "Stage", {0, 1});
        });
    }
    std::set<int> leaked;
    for (int i = 0; i < 40 && leaked.empty(); ++i) {
        auto listing = run_capture(lister, {}, {});
        ASSERT_TRUE(listing) << listing.error();
        leaked = leaked_pipes(*listing, allowed);
    }
    stop = true;
    for (auto& t : spawners) t.join();
    EXPECT_TRUE(leaked.empty()) << "engine holds pipe descriptor " << *leaked.begin();
}

// The value of a "Name:\t<hex>" line of /proc/PID/status.
std::uint64_t status_mask(const std::string& status, const std::string& name) {
    const auto at = status.find("\n" + name + ":");
    if (at == std::string::npos) return ~std::uint64_t{0};
    return std::stoull(status.substr(at + name.size() + 2), nullptr, 16);
}

std::uint64_t bit(int signal) { return std::uint64_t{1} << (signal - 1); }

// The process group field of /proc/PID/stat.
long stat_group(const std::string& stat) {
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long parent = 0, group = 0;
    fields >> state >> parent >> group;
    return group;
}

TEST(ChildProcess, StartsWithCleanSignalsInAProcessGroupOfItsOwn) {
    ScriptDir dir;
    // exec keeps the process id, so these are the engine's own files.
    const auto engine = dir.script("show", "exec cat /proc/self/status /proc/self/stat");
    // What the application might have set on the starting thread.
    sigset_t blocked, previous_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);
    struct sigaction ignore {}, handle{}, previous_pipe{}, previous_usr2{};
    ignore.sa_handler = SIG_IGN;
    handle.sa_handler = [](int) {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_pipe), 0);
    ASSERT_EQ(::sigaction(SIGUSR2, &handle, &previous_usr2), 0);

    auto child = ChildProcess::spawn(engine, {}, {}, ChildStdin::null);

    ::sigaction(SIGUSR2, &previous_usr2, nullptr);
    ::sigaction(SIGPIPE, &previous_pipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ASSERT_TRUE(child) << system_error_text(child.error());
    const pid_t pid = child->pid();
    EngineStream out(child->take_stdout(), child->exit_watch());
    LineReader lines(out);
    std::string text;
    for (std::string line; lines.next(line);) text += "\n" + line;
    ASSERT_TRUE(child->wait());

    EXPECT_EQ(status_mask(text, "SigBlk"), 0u);
    EXPECT_EQ(status_mask(text, "SigIgn") & bit(SIGPIPE), 0u);
    EXPECT_EQ(status_mask(text, "SigCgt"), 0u);
    EXPECT_EQ(stat_group(text.substr(text.rfind('\n') + 1)), pid);
}

// The parent-death signal belongs to the thread that started the engine: an
// engine handed on to another thread dies when its starting thread ends.
// (So every runner starts and waits for its engine on one thread.)
TEST(ChildProcess, DiesWhenTheThreadThatStartedItEnds) {
    ScriptDir dir;
    const auto engine = dir.script("sleeper", "exec sleep 60");
    std::optional<ChildProcess> child;
    std::thread([&] {
        auto started = ChildProcess::spawn(engine, {}, {}, ChildStdin::null);
        if (started) child.emplace(std::move(*started));
    }).join();
    ASSERT_TRUE(child);
    const auto began = std::chrono::steady_clock::now();
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "wait status " << *status;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

TEST(ChildProcess, AProgramThatCannotBeExecutedIsAnError) {
    ScriptDir dir;
    ScriptDir::write(dir / "not-executable", "#!/bin/sh\n");
    struct Case {
        std::filesystem::path program;
        int error;
    };
    for (const Case& c : {Case{dir / "absent", ENOENT}, Case{dir / "not-executable", EACCES},
                          Case{dir.path(), EACCES}}) {
        SCOPED_TRACE(c.program);
        auto child = ChildProcess::spawn(c.program, {}, {}, ChildStdin::null);
        ASSERT_FALSE(child);
        EXPECT_EQ(child.error(), c.error) << system_error_text(child.error());
    }
}

}  // namespace
}  // namespace orvane
