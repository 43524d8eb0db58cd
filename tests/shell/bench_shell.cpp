// Window benchmarks, printing their figures:
//  1. process start to the first frame painted after the page loaded, for
//     the real interface and, as the baseline, a blank page of the same scheme;
//  2. 10,000 events from a worker thread: main-thread time spent delivering
//     them and the page's frames meanwhile, against one script evaluation
//     per event.
// Runs itself on a private Xvfb server when no display is set.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Measures the window from outside by starting the test window program as a child process and
// watching what it prints. run_runner does the spawning and reading; bench_first_paint uses the
// time at which a marker line arrives, and bench_events uses the figures in the RESULT line. main
// makes sure of a display first, then runs both in turn. A missed target is only printed and does
// not change the exit status. The variable declared here hands this process's environment, with
// its display, to the child.
extern char** environ;

namespace {

// The starting values mean "not seen": -1 for a marker that never came and an empty result. The
// status is the raw one from waitpid, so an exit code of 1 appears as 256 on Linux.
struct Run {
    double first_line_ms = -1;  // until the line containing `marker`
    std::string result;         // the RESULT line's JSON
    int status = -1;
};

// Returns only after the child has closed its output and ended. Throws if the pipe or the process
// cannot be created.
Run run_runner(const std::vector<std::string>& args, const std::string& marker) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; errors still appear where this program's own do.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ORVANE_SHELL_RUNNER));
    // These pointers borrow the strings in args, which outlive the spawn call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Taken before the spawn, so creating and loading the process count towards the figure.
    auto start = std::chrono::steady_clock::now();
    int rc = posix_spawn(&pid, ORVANE_SHELL_RUNNER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing end, or the read loop would never see the end of the
    // output.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the test window");
    }
    Run run;
    std::string buffer;
    char chunk[4096];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) {
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t eol;
        // One read may hold several lines or stop inside one, so only lines with their newline are
        // taken and the rest waits for the next chunk.
        while ((eol = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            // The check for a negative value keeps the time of the first match when the marker
            // appears again.
            if (run.first_line_ms < 0 && line.find(marker) != std::string::npos) {
                run.first_line_ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            if (line.starts_with("RESULT ")) run.result = line.substr(7);
        }
    }
    close(out[0]);
    // Collects the ended child, so that repeated runs leave no zombies behind.
    waitpid(pid, &run.status, 0);
    return run;
}

// Takes a copy, since sorting reorders it. With seven runs it picks index 3, the fourth smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

void bench_first_paint() {
    const int runs = 7;
    std::vector<double> ui, blank;
    std::string js = std::string(ORVANE_SHELL_JS_DIR) + "/first_paint.js";
    run_runner({js}, "first-paint");  // warm the file cache
    // The two kinds of page take turns, so a slow spell of the machine falls on both and distorts
    // their ratio less.
    for (int i = 0; i < runs; ++i) {
        ui.push_back(run_runner({js}, "first-paint").first_line_ms);
        blank.push_back(run_runner({"--blank", js}, "first-paint").first_line_ms);
    }
    double ui_ms = median(ui), blank_ms = median(blank);
    std::printf("first paint (process start -> rAF after load), %d runs each, median (fastest):\n", runs);
    std::printf("  embedded interface  %7.1f ms (%6.1f)   target <= 400 ms: %s\n", ui_ms, fastest(ui),
                ui_ms <= 400 ? "met" : "MISSED");
    std::printf("  blank page baseline %7.1f ms (%6.1f)   ratio %.2f\n", blank_ms, fastest(blank),
                blank_ms > 0 ? ui_ms / blank_ms : 0);
}

void bench_events() {
    Run run = run_runner({std::string(ORVANE_SHELL_JS_DIR) + "/burst.js"}, "RESULT");
    // A failed run is reported and skipped, because there would be no figures to parse.
    if (run.result.empty() || run.status != 0) {
        std::printf("event burst: the run failed (status %d)\n", run.status);
        return;
    }
    auto r = nlohmann::json::parse(run.result);
    auto& b = r["batched"];
    auto& n = r["naive"];
    double main_ms = b["mainThreadMs"].get<double>();
    std::printf("10,000 events from a worker thread:\n");
    std::printf("  batched: main thread %6.1f ms in %d flushes (target <= 20 ms: %s); all delivered after %.1f ms;\n"
                "           %d frames painted meanwhile, longest gap %.1f ms (idle: %d frames per 500 ms)\n",
                main_ms, b["flushes"].get<int>(), main_ms <= 20 ? "met" : "MISSED", b["elapsedMs"].get<double>(),
                b["frames"].get<int>(), b["longestFrameGapMs"].get<double>(), r["idleFramesPer500ms"].get<int>());
    std::printf("  one evaluation per event (baseline): main thread %6.1f ms; all delivered after %.1f ms;\n"
                "           %d frames, longest gap %.1f ms\n",
                n["mainThreadMs"].get<double>(), n["elapsedMs"].get<double>(), n["frames"].get<int>(),
                n["longestFrameGapMs"].get<double>());
    // The lower limit of 0.001 ms keeps a time measured as zero from becoming a divisor.
    std::printf("  main-thread time ratio baseline/batched: %.1fx; delivery time ratio: %.1fx\n",
                n["mainThreadMs"].get<double>() / std::max(main_ms, 0.001),
                n["elapsedMs"].get<double>() / std::max(b["elapsedMs"].get<double>(), 0.001));
}

}  // namespace

int main(int, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        // Replaces this process with the wrapper, which gets this program's path to run. execl
        // returns only on failure, so the lines after it are the error path.
        execl(ORVANE_WITH_XVFB, ORVANE_WITH_XVFB, argv[0], nullptr);
        std::perror("cannot start Xvfb");
        return 1;
    }
    try {
        bench_first_paint();
        bench_events();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_shell: %s\n", e.what());
        return 1;
    }
    return 0;
}
