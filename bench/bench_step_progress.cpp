// 10 MB of progress text on an engine's standard error, through run_step,
// against the same engine whose standard error is only drained; and the
// per-chunk scan (decode, percentages, tail) on its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/progress.hpp"
#include "base/utf8.hpp"
#include "engines/output_tail.hpp"
#include "engines/progress_scan.hpp"
#include "engines/step_runner.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBytes = 10u << 20;
const std::string kDotted = "Processing input.tif [1/1] : 0...10...20...30...40...50...60...70...80...90...100 - done.\n";

// A chatty engine's log: many numbers, most above 100, none reaching 100, so
// every chunk is scanned to its end.
std::string chatty_line(unsigned i) {
    return "Processing tile " + std::to_string(1000 + i % 9000) + " of 12345 at offset " +
           std::to_string(i * 4096ull) + ": " + std::to_string(i % 100) + "%\n";
}

std::string text_of(bool dotted) {
    std::string text;
    text.reserve(kBytes + 200);
    for (unsigned i = 0; text.size() < kBytes; ++i) text += dotted ? kDotted : chatty_line(i);
    return text;
}

struct ScanFigures {
    double mb_per_s;
    std::size_t peak_tail;
};

// The in-process part of reading standard error: per chunk, decode, scan, keep the tail.
ScanFigures scan_in_process(const std::string& content) {
    double best = 1e9;
    std::size_t peak_tail = 0;
    std::uint64_t checksum = 0;
    for (int round = 0; round < 5; ++round) {
        orvane::OutputTail tail;
        const auto began = Clock::now();
        for (std::size_t at = 0; at < content.size(); at += 4096) {
            const std::string chunk = orvane::utf8_lossy(std::string_view(content).substr(at, 4096));
            if (auto v = orvane::max_percentage(chunk)) checksum += *v;
            tail.append(chunk);
            peak_tail = std::max(peak_tail, tail.text().size());
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - began).count());
    }
    if (checksum == 42) std::printf(" ");  // keeps the work observable
    return {static_cast<double>(content.size()) / 1e6 / best, peak_tail};
}

struct CountingSink : orvane::EventSink {
    std::size_t events = 0;
    void deliver(std::string_view, const nlohmann::ordered_json&) noexcept override { ++events; }
};

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
    }
    return -1;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The same engine started directly, its standard error read in 4096-byte pieces and dropped.
double drain_directly(const std::filesystem::path& engine, const std::filesystem::path& text) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::string a0 = engine.string(), a1 = text.string();
    char* argv[] = {a0.data(), a1.data(), nullptr};
    const auto began = Clock::now();
    pid_t pid;
    int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (e != 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[4096];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    return seconds_since(began);
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / ("orvane-bench-step-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto text = dir / "progress.txt";
    ScanFigures dotted, chatty;
    {
        dotted = scan_in_process(text_of(true));
        const std::string content = text_of(false);
        chatty = scan_in_process(content);
        std::ofstream out(text, std::ios::binary);
        out << content;
    }
    const auto engine = dir / "gdalwarp";
    {
        std::ofstream out(engine);
        out << "#!/bin/sh\nexec cat \"$1\" >&2\n";
    }
    std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
    const double mb = static_cast<double>(std::filesystem::file_size(text)) / 1e6;

    const long rss_before = status_kb("VmRSS:");
    const long hwm_before = status_kb("VmHWM:");
    std::vector<double> runner, direct;
    std::size_t events = 0;
    std::string error;
    for (int round = 0; round < 7; ++round) {
        direct.push_back(drain_directly(engine, text));
        CountingSink counter;
        orvane::ConvertState state;
        const auto began = Clock::now();
        auto result = orvane::run_step({counter, state, "bench"}, engine, {text.string()}, {}, "Warping",
                                       {0.0, 1.0});
        runner.push_back(seconds_since(began));
        events = counter.events;
        error = result ? "(succeeded)" : result.error();
    }
    const long rss_after = status_kb("VmRSS:");
    const long hwm_after = status_kb("VmHWM:");
    std::filesystem::remove_all(dir);

    std::ranges::sort(runner);
    std::ranges::sort(direct);
    const double runner_median = runner[runner.size() / 2], direct_median = direct[direct.size() / 2];
    std::printf("stderr progress text: %.1f MB, %zu events per run, result: %s\n", mb, events, error.c_str());
    std::printf("chunk scan in process (decode + percentages + tail), best of 5:\n");
    std::printf("  GDAL-style dotted progress: %.0f MB/s, tail at most %zu bytes between chunks\n", dotted.mb_per_s,
                dotted.peak_tail);
    std::printf("  chatty log, numbers < 100:  %.0f MB/s, tail at most %zu bytes between chunks\n", chatty.mb_per_s,
                chatty.peak_tail);
    std::printf("through run_step (chatty log from a child process):\n");
    std::printf("  run_step:         median %.1f ms = %.0f MB/s\n", runner_median * 1e3, mb / runner_median);
    std::printf("  drained directly: median %.1f ms = %.0f MB/s\n", direct_median * 1e3, mb / direct_median);
    std::printf("  ratio run_step / direct: %.2f\n", runner_median / direct_median);
    std::printf("RSS before %ld kB, after %ld kB; peak RSS before %ld kB, after %ld kB\n", rss_before, rss_after,
                hwm_before, hwm_after);
    return 0;
}
