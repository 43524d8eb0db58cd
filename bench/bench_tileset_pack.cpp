// Packing a tileset folder into .3tz: the whole conversion (inspection,
// packing, index) through orvane-tiles against `cp -r`, `zip -r -6` and
// `npx 3d-tiles-tools convert` on the same folder, in the same run; then raw
// copy from a stored .zip of the folder against `cp` of that archive.
//
//   bench_tileset_pack [FILES] [MB]     (defaults 10000 and 211)
//
// Targets: time <= 1.5 x max(cp -r, zip -r -6 / cores); peak memory <= 64 MB;
// raw copy at >= 70 % of the rate of cp followed by sync (the archive is
// written through to the disk; plain cp is printed too). Medians of three
// alternating rounds
// (3d-tiles-tools once); prints every figure and ratio.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"

#include "zip/deflate.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Run = orvane::bench::ShellRun;

Run timed(const std::string& command) { return orvane::bench::run_shell_measured(command); }

constexpr int kRounds = 3;

// The run of median time; not ok when any run failed.
Run median(std::vector<Run> runs) {
    const bool all_ok = std::ranges::all_of(runs, [](const Run& r) { return r.ok; });
    std::ranges::sort(runs, {}, &Run::seconds);
    Run middle = runs[runs.size() / 2];
    middle.ok = all_ok;
    return middle;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Tile-like bytes: runs of structured records (compressible) mixed with
// noise, about 2.5:1 under deflate level 6.
void tile_bytes(std::mt19937_64& random, std::uint64_t size, std::string& content) {
    content.clear();
    while (content.size() < size) {
        if (random() % 3 == 0) {
            for (int k = 0; k < 64; ++k) content.push_back(static_cast<char>(random()));
        } else {
            const std::uint64_t value = random() % 4096;
            for (int k = 0; k < 16; ++k) content.append(reinterpret_cast<const char*>(&value), 4);
        }
    }
    content.resize(size);
}

// The cores the machine gives this run now (it may be shared): the same
// deflate work on every core against one thread.
double effective_cores(unsigned cores) {
    std::mt19937_64 random(7);
    std::string data;
    tile_bytes(random, 1u << 20, data);
    auto work = [&] {
        for (int i = 0; i < 8; ++i) (void)orvane::zip::deflate_whole(data, 6);
    };
    auto start = Clock::now();
    work();
    const double one = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < cores; ++i) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    return cores * one / std::chrono::duration<double>(Clock::now() - start).count();
}

// A tileset of tile-like files, different in every file.
void make_folder(const fs::path& root, int files, std::uint64_t total_bytes) {
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "tileset.json") << R"({"asset":{"version":"1.1"},"geometricError":100,"root":{"boundingVolume":{"region":[-1.3,0.7,-1.2,0.8,0,100]},"geometricError":10,"content":{"uri":"0/0.b3dm"}}})";
    std::mt19937_64 random(42);
    const std::uint64_t per_file = total_bytes / static_cast<std::uint64_t>(files);
    std::string content;
    for (int i = 1; i < files; ++i) {
        tile_bytes(random, per_file / 2 + random() % per_file, content);
        const fs::path file = root / std::to_string(i % 100) / (std::to_string(i) + ".b3dm");
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }
}

std::uint64_t folder_bytes(const fs::path& root) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
}

std::string convert_request(const fs::path& input, const std::string& kind, const fs::path& out_dir) {
    return R"({"id":"bench","inputPath":")" + input.string() + R"(","kind":")" + kind +
           R"(","outputFormat":"3tz","outputDir":")" + out_dir.string() + R"(","reproject":false})";
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 211;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    const fs::path tool = self / "orvane-tiles";
    const fs::path source = fs::path(ORVANE_SOURCE_DIR);
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    const fs::path cache = fs::path(cache_home ? cache_home : std::string(std::getenv("HOME")) + "/.cache") /
                           "orvane-bench" / "tileset-pack";
    const fs::path peer = cache / "3d-tiles-tools";
    const fs::path work = cache / "work";
    const fs::path folder = work / "city";
    const fs::path out = work / "out";
    // Info-ZIP's zip: the copy scripts/bench.sh unpacks for the benchmarks, else the system's.
    const char* zip_peer = std::getenv("ORVANE_ZIP_PEER");
    const std::string zip_tool = zip_peer && fs::exists(zip_peer) ? quoted(zip_peer) : "zip";

    if (timed("bash " + quoted(source / "scripts/install_3d_tiles_tools.sh") + " " + quoted(peer)).ok == false) {
        std::fprintf(stderr, "could not install 3d-tiles-tools into %s\n", peer.c_str());
        return 1;
    }
    std::printf("making %d files of %llu MB in total...\n", files, static_cast<unsigned long long>(megabytes));
    make_folder(folder, files, megabytes << 20);
    const std::uint64_t bytes = folder_bytes(folder);
    std::printf("folder: %d files, %.1f MB; %u cores\n", files, bytes / 1e6, cores);

    auto fresh = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
    };
    // Alternating rounds, medians: the machine may be shared.
    std::vector<Run> cps, zips, ourss;
    Run tools;
    for (int round = 0; round < kRounds; ++round) {
        fresh();
        cps.push_back(timed("cp -r " + quoted(folder) + " " + quoted(out / "copy")));
        fresh();
        zips.push_back(timed("cd " + quoted(folder) + " && " + zip_tool + " -q -r -6 " + quoted(out / "city.zip") + " ."));
        if (round == 0) {  // the slow peer once: its margin is wide
            fresh();
            tools = timed("cd " + quoted(peer) + " && npx --no-install 3d-tiles-tools convert -f -i " +
                          quoted(folder) + " -o " + quoted(out / "tools.3tz") + " > /dev/null");
        }
        fresh();
        ourss.push_back(timed(quoted(tool) + " convert '" + convert_request(folder, "tileset", out) + "' > /dev/null"));
    }
    const Run cp = median(cps), zip = median(zips), ours = median(ourss);
    const double ours_bytes = ours.ok ? static_cast<double>(fs::file_size(out / "city.3tz")) : 0;
    if (!cp.ok || !zip.ok || !tools.ok || !ours.ok) return 1;

    const double bound = 1.5 * std::max(cp.seconds, zip.seconds / cores);
    std::printf("cp -r              %7.2f s\n", cp.seconds);
    std::printf("zip -r -6          %7.2f s  (/%u cores = %.2f s)\n", zip.seconds, cores, zip.seconds / cores);
    std::printf("3d-tiles-tools     %7.2f s  (stored, no compression)\n", tools.seconds);
    std::printf("orvane-tiles       %7.2f s  peak %.1f MB, archive %.1f MB (%.2f:1)\n", ours.seconds,
                ours.peak_mb, ours_bytes / 1e6, bytes / ours_bytes);
    std::printf("ours / bound (1.5 x max(cp, zip/cores) = %.2f s): %.2f  (target <= 1)\n", bound,
                ours.seconds / bound);
    std::printf("3d-tiles-tools / ours: %.2f x faster (5 x expected on 15 cores)\n", tools.seconds / ours.seconds);
    const double available = effective_cores(cores);
    const double fair_bound = 1.5 * std::max(cp.seconds, zip.seconds / available);
    std::printf("with the %.1f cores the machine gave just after: bound %.2f s, ours / bound = %.2f\n", available,
                fair_bound, ours.seconds / fair_bound);
    std::printf("peak memory: %.1f MB (target <= 64)\n", ours.peak_mb);
    bool pass = ours.seconds <= bound && ours.peak_mb <= 64;

    // Raw copy out of a stored .zip of the same folder.
    const fs::path stored = work / "city_stored.zip";
    fs::remove(stored);
    if (!timed("cd " + quoted(folder) + " && " + zip_tool + " -q -r -0 " + quoted(stored) + " .").ok) return 1;
    const double archive_mb = fs::file_size(stored) / 1e6;
    // The archive just made is still being written back: each copy below
    // starts on a disk with nothing else to do.
    const auto settled = [&] {
        fresh();
        timed("sync");
    };
    std::vector<Run> cp_zips, cp_syncs, raws;
    for (int round = 0; round < 3; ++round) {
        settled();
        cp_zips.push_back(timed("cp " + quoted(stored) + " " + quoted(out / "copy.zip")));
        // The packer writes its output through to the disk; cp does not, so
        // cp followed by a sync of the copy is shown too.
        settled();
        cp_syncs.push_back(timed("cp " + quoted(stored) + " " + quoted(out / "copy.zip") + " && sync " +
                                 quoted(out / "copy.zip")));
        settled();
        raws.push_back(
            timed(quoted(tool) + " convert '" + convert_request(stored, "tileset-zip", out) + "' > /dev/null"));
    }
    const Run cp_zip = median(cp_zips), cp_sync = median(cp_syncs), raw = median(raws);
    if (!cp_zip.ok || !cp_sync.ok || !raw.ok) return 1;
    const double rate = cp_zip.seconds / raw.seconds;
    // The archive is written through to the disk before it is reported
    // done, so the like-for-like rate is that of cp followed by sync; plain
    // cp's is printed beside it.
    const double durable_rate = cp_sync.seconds / raw.seconds;
    std::printf("raw copy of a %.1f MB .zip: cp %.2f s, cp + sync %.2f s, orvane-tiles %.2f s (peak %.1f MB): "
                "%.0f %% of cp + sync's rate (target >= 70 %%), %.0f %% of plain cp's\n",
                archive_mb, cp_zip.seconds, cp_sync.seconds, raw.seconds, raw.peak_mb, 100 * durable_rate,
                100 * rate);
    pass = pass && durable_rate >= 0.7;
    fs::remove_all(out);
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
