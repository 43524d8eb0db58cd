#pragma once
// What the benchmarks share: running a program as a user would from a shell
// (output discarded) and timing it, and the median of a series.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engines/child_process.hpp"
#include "engines/engine_paths.hpp"

extern char** environ;

namespace orvane::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs program with args and envs on top of this process's environment,
// output discarded; its wall time, or nothing when it cannot start or fails
// (said on standard error).
inline std::optional<double> run_timed(const std::filesystem::path& program,
                                       const std::vector<std::string>& args, const Envs& envs = {}) {
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = child_environment(environ, envs);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int e = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return std::nullopt;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double took = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", program.filename().c_str());
        return std::nullopt;
    }
    return took;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::ranges::sort(v);
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A run of `sh -c command`: whether it ended with status 0, its wall time
// and the peak resident memory of the largest process of the run (a failure
// is said on standard error).
struct ShellRun {
    bool ok = false;
    double seconds = 0;
    double peak_mb = 0;
};

inline ShellRun run_shell_measured(const std::string& command) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    ShellRun run;
    run.seconds = seconds_since(start);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_mb = usage.ru_maxrss / 1024.0;
    if (!run.ok) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return run;
}

}  // namespace orvane::bench
