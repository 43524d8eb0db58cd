// COG conversion of a large raster: convert_file against the same
// gdal_translate run directly, alternating, in the same run.
//
//   bench_cog [SIZE_PX] [ROUNDS]     (defaults 6000 and 5; 6000 px RGB = 108 MB)
//
// Prints each round's times and the ratio of the medians (target <= 1.02),
// then what a conversion's work folder costs on its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "base/work_folder.hpp"
#include "convert/convert_file.hpp"
#include "engines/child_process.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CountingSink : public orvane::EventSink {
public:
    void deliver(std::string_view, const nlohmann::ordered_json&) noexcept override { ++events; }
    std::atomic<long> events{0};
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// gdal_translate as a user would run it from a shell: output discarded.
// Nothing when it cannot start or fails (said on standard error).
std::optional<double> run_directly(const fs::path& program, const std::vector<std::string>& args,
                    const orvane::Envs& envs) {
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = orvane::child_environment(environ, envs);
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
        std::fprintf(stderr, "gdal_translate failed\n");
        return std::nullopt;
    }
    return took;
}

// CPU seconds (user + system) used so far by waited-for children.
double children_cpu() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto secs = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc > 1 ? std::atoi(argv[1]) : 6000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const orvane::AppHandle app(fs::path(ORVANE_RESOURCES));
    const orvane::Envs envs = orvane::gdal_envs(app);
    const fs::path translate = orvane::gdal_bin(app, "gdal_translate");

    char pattern[] = "/tmp/orvane-bench-cog-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    const fs::path input = dir / "large.tif";
    const fs::path out = dir / "out";
    fs::create_directory(out);

    auto made = orvane::run_capture(
        translate,
        {"-outsize", std::to_string(size), std::to_string(size),
         (fs::path(ORVANE_SHARED_DATA) / "geotiff" / "RGB.byte.tif").string(), input.string()},
        envs);
    if (!made) {
        std::fprintf(stderr, "cannot make the input: %s\n", made.error().c_str());
        fs::remove_all(dir);
        return 1;
    }
    std::printf("input: %d x %d RGB, %.1f MB uncompressed GeoTIFF\n", size, size,
                fs::file_size(input) / 1e6);

    const std::vector<std::string> direct_args{
        "-of", "COG", "-co", "COMPRESS=DEFLATE", "-co", "OVERVIEW_RESAMPLING=AVERAGE",
        "-co", "NUM_THREADS=ALL_CPUS", input.string(), (dir / "direct.tif").string()};
    const orvane::ConvertRequest request{"bench", input.string(), "geotiff", "cog", out.string(), false};

    std::vector<double> direct, through, direct_cpu, through_cpu;
    long events = 0;
    std::uint64_t bytes = 0;
    for (int round = 0; round <= rounds; ++round) {
        const double cpu0 = children_cpu();
        const std::optional<double> direct_run = run_directly(translate, direct_args, envs);
        if (!direct_run) {
            fs::remove_all(dir);
            return 1;
        }
        const double d = *direct_run;
        const double cpu1 = children_cpu();
        CountingSink sink;
        orvane::ConvertState state;
        const auto start = Clock::now();
        auto result = orvane::convert_file(app, sink, state, request);
        const double c = seconds_since(start);
        const double cpu2 = children_cpu();
        if (!result) {
            std::fprintf(stderr, "convert_file failed: %s\n", result.error().c_str());
            fs::remove_all(dir);
            return 1;
        }
        bytes = result->outputBytes;
        events = sink.events;
        if (round == 0) {
            std::printf("warm-up: direct %.3f s, convert_file %.3f s (not counted)\n", d, c);
            continue;
        }
        direct.push_back(d);
        through.push_back(c);
        direct_cpu.push_back(cpu1 - cpu0);
        through_cpu.push_back(cpu2 - cpu1);
        std::printf("round %d: direct %.3f s (engine CPU %.3f s), convert_file %.3f s (engine CPU %.3f s)\n",
                    round, d, cpu1 - cpu0, c, cpu2 - cpu1);
    }
    const double md = median(direct), mc = median(through);
    std::printf("output: %.1f MB COG, %ld progress events per conversion\n", bytes / 1e6, events);
    std::printf("median wall: direct %.3f s, convert_file %.3f s, ratio %.4f (target <= 1.02)\n", md,
                mc, mc / md);
    const double bd = *std::ranges::min_element(direct), bc = *std::ranges::min_element(through);
    std::printf("best wall:   direct %.3f s, convert_file %.3f s, ratio %.4f\n", bd, bc, bc / bd);
    std::printf("median engine CPU: direct %.3f s, convert_file %.3f s, ratio %.4f\n",
                median(direct_cpu), median(through_cpu), median(through_cpu) / median(direct_cpu));

    // What a conversion's work folder costs on its own: the look for abandoned
    // ones, making it with its lock, and removing it.
    constexpr int kFolders = 200;
    const auto folders_start = Clock::now();
    for (int i = 0; i < kFolders; ++i) {
        auto work = orvane::WorkFolder::create(out, "large");
        if (!work) {
            std::fprintf(stderr, "%s\n", work.error().c_str());
            fs::remove_all(dir);
            return 1;
        }
    }
    const double per_folder = seconds_since(folders_start) / kFolders;
    std::printf("work folder: %.1f us to make and remove, %.4f %% of the median direct time\n",
                per_folder * 1e6, per_folder / md * 100);
    fs::remove_all(dir);
    return 0;
}
