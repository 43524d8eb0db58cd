// The memory of packing a tileset folder of many small files: the peak of
// orvane-tiles for FILES files against that for a twentieth of them, and the
// bytes a file that the difference comes to; then the same folder through
// 3d-tiles-tools when asked (its peak grows with the file count too).
//
//   bench_tileset_files [FILES] [--with-peer]     (default 300000)
//
// Target: peak <= 128 MB at 300,000 files. The folder is kept in
// ~/.cache/orvane-bench/tileset-files between runs.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using Run = orvane::bench::ShellRun;

Run timed(const std::string& command) { return orvane::bench::run_shell_measured(command); }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// `files` files of 100 bytes in 300 x 7 folders, made once.
void make_folder(const fs::path& root, int files) {
    if (fs::exists(root / "complete")) return;
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "tileset.json") << R"({"asset":{"version":"1.1"},"root":{}})";
    const std::string content(100, 'x');
    for (int i = 1; i < files; ++i) {
        const fs::path folder = root / ("level" + std::to_string(i % 300)) / ("sub" + std::to_string(i % 7));
        if (i <= 2100) fs::create_directories(folder);
        std::ofstream(folder / ("tile_" + std::to_string(i) + ".b3dm")) << content;
    }
    std::ofstream(root / "complete");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int files = 300000;
    bool with_peer = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--with-peer") == 0) with_peer = true;
        else files = std::atoi(argv[i]);
    }
    const fs::path tool = fs::canonical("/proc/self/exe").parent_path() / "orvane-tiles";
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    const fs::path cache = fs::path(cache_home ? cache_home : std::string(std::getenv("HOME")) + "/.cache") /
                           "orvane-bench" / "tileset-files";
    const fs::path large = cache / ("folder-" + std::to_string(files));
    const fs::path small = cache / ("folder-" + std::to_string(files / 20));
    const fs::path out = cache / "out";
    std::printf("making folders of %d and %d files (once)...\n", files, files / 20);
    make_folder(large, files);
    make_folder(small, files / 20);
    // The "complete" marker is packed like any other file of the folder.
    auto pack = [&](const fs::path& folder) {
        fs::remove_all(out);
        fs::create_directories(out);
        return timed(quoted(tool) + " convert " + quoted(folder) + " --out " + quoted(out) + " -q > /dev/null");
    };
    const Run few = pack(small);
    const Run many = pack(large);
    if (!few.ok || !many.ok) return 1;
    const double per_file = (many.peak_mb - few.peak_mb) * 1024 * 1024 / (files - files / 20);
    std::printf("orvane-tiles, %7d files: %6.2f s, peak %6.1f MB\n", files / 20, few.seconds, few.peak_mb);
    std::printf("orvane-tiles, %7d files: %6.2f s, peak %6.1f MB (target <= 128 at 300,000)\n", files,
                many.seconds, many.peak_mb);
    std::printf("difference: %.0f bytes a file\n", per_file);
    if (with_peer) {
        const fs::path peer = cache.parent_path() / "tileset-pack" / "3d-tiles-tools";
        fs::remove_all(out);
        fs::create_directories(out);
        const Run tools = timed("cd " + quoted(peer) + " && npx --no-install 3d-tiles-tools convert -f -i " +
                                quoted(large) + " -o " + quoted(out / "tools.3tz") + " > /dev/null");
        if (tools.ok) {
            std::printf("3d-tiles-tools, %d files: %.2f s, peak %.1f MB (%.1f x ours)\n", files, tools.seconds,
                        tools.peak_mb, tools.peak_mb / many.peak_mb);
        }
    }
    fs::remove_all(out);
    const bool pass = files < 300000 || many.peak_mb <= 128;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
