// `gdalinfo --version` through run_capture against the same program started
// directly with posix_spawn and waited for, alternating, in the same run.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "engines/child_process.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double run_directly(const std::filesystem::path& program, std::vector<char*>& envp) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string a0 = program.string(), a1 = "--version";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    const auto began = Clock::now();
    pid_t pid;
    const int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) return -1;
    int status;
    waitpid(pid, &status, 0);
    return seconds_since(began);
}

double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::stoi(argv[1]) : 60;
    const orvane::AppHandle app{ORVANE_RESOURCES};
    std::filesystem::path program = orvane::gdal_bin(app, "gdalinfo");
    orvane::Envs envs = orvane::gdal_envs(app);
    if (!std::filesystem::exists(program)) {
        std::printf("note: %s is not installed; measuring /bin/true instead\n", program.c_str());
        program = "/bin/true";
        envs.clear();
    }
    // The environment the runner gives the engine, built once for the direct runs.
    std::vector<std::string> env_strings = orvane::child_environment(environ, envs);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    auto first = orvane::run_capture(program, {"--version"}, envs);
    std::printf("program: %s\nanswer: %s", program.c_str(), first ? first->c_str() : ("error: " + first.error() + "\n").c_str());
    for (int i = 0; i < 3; ++i) run_directly(program, envp);

    std::vector<double> capture, direct;
    for (int i = 0; i < iterations; ++i) {
        const auto began = Clock::now();
        auto out = orvane::run_capture(program, {"--version"}, envs);
        capture.push_back(seconds_since(began));
        direct.push_back(run_directly(program, envp));
        if (!out) std::printf("run %d failed: %s\n", i, out.error().c_str());
    }
    const double mean_capture = std::accumulate(capture.begin(), capture.end(), 0.0) / iterations;
    const double mean_direct = std::accumulate(direct.begin(), direct.end(), 0.0) / iterations;
    std::printf("iterations: %d each, alternating\n", iterations);
    std::printf("run_capture: median %.2f ms, mean %.2f ms\n", median(capture) * 1e3, mean_capture * 1e3);
    std::printf("direct:      median %.2f ms, mean %.2f ms\n", median(direct) * 1e3, mean_direct * 1e3);
    std::printf("overhead ratio (median): %.3f, (mean): %.3f\n", median(capture) / median(direct),
                mean_capture / mean_direct);
    return 0;
}
