// What an engine inherits: only its three standard streams, even while other
// threads start engines of their own.

#include "engines/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
            while (!stop) (void)run_step(sink, state, "other", quick, 0, 1, {}, {}, "Stage");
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

}  // namespace
}  // namespace orvane
