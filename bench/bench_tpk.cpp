// The .tpk reader and MBTiles writer on a package made here: levels 0 to 9
// fully covered (349,525 small PNG-signed tiles, about 100 MB, 28 bundles).
//
// 1. to_mbtiles tiles per second against a plain SQLite insert of the same
//    blobs, already in memory, into the same schema (same pragmas, one
//    transaction, one prepared statement). Target: at least 60 % of it.
//    Rounds alternate between the two so that both see the same load.
// 2. Peak RSS of a process that only converts, against the same process
//    idle: the reader holds one bundle and its index at a time.
// 3. Inspection of the package (directory and conf.xml only) against
//    to_mbtiles. Target: at most 5 % of it.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/full_tpk.hpp"
#include "support/temp_dir.hpp"
#include "inspect/inspect_path.hpp"
#include "tile_packages/mbtiles_schema.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using orvane::testing::ByteVector;

constexpr unsigned kTopLevel = 9;
constexpr std::size_t kTileBytes = orvane::testing::kFullTileBytes;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Blob {
    std::int64_t z, x, tms_row;
    std::size_t bundle, offset;  // tile bytes at bundles[bundle][offset..+kTileBytes]
};

struct Package {
    std::vector<ByteVector> bundles;
    std::vector<Blob> blobs;
    std::size_t largest_pair = 0;  // bytes of the largest bundle with its index
};

Package make_package(const fs::path& path) {
    Package package;
    orvane::testing::write_full_tpk(path, kTopLevel, [&](const orvane::testing::FullBundle& b) {
        const std::int64_t last_row = (std::int64_t{1} << b.level) - 1;
        for (const auto& [column, row, offset] : b.tiles) {
            package.blobs.push_back({b.level, column, last_row - row, package.bundles.size(), offset});
        }
        package.largest_pair = std::max(package.largest_pair, b.bytes.size() + orvane::testing::kIndexFileBytes);
        package.bundles.push_back(b.bytes);
    });
    return package;
}

// The peer: the same blobs from memory into the same schema.
double plain_insert(const Package& package, const fs::path& path) {
    fs::remove(path);
    const Clock::time_point start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_exec(db, orvane::tile_packages::kMbtilesSchema, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, orvane::tile_packages::kTileInsert.data(), -1, &insert, nullptr);
    for (const Blob& b : package.blobs) {
        sqlite3_bind_int64(insert, 1, b.z);
        sqlite3_bind_int64(insert, 2, b.x);
        sqlite3_bind_int64(insert, 3, b.tms_row);
        sqlite3_bind_blob(insert, 4, package.bundles[b.bundle].data() + b.offset, kTileBytes,
                          SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return seconds_since(start);
}

double ours(const fs::path& input, const fs::path& output, std::uint64_t expected) {
    const Clock::time_point start = Clock::now();
    auto count =
        orvane::tile_packages::to_mbtiles(input.string(), output, [](double) {}, [] { return false; });
    const double elapsed = seconds_since(start);
    if (!count || count->tiles != expected) {
        throw std::runtime_error(count ? "wrong tile count" : count.error());
    }
    return elapsed;
}

// This process's peak resident set in KiB (VmHWM, which starts afresh at exec).
long own_peak_kib() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

// Peak RSS in KiB of this program run again with `args`, in a process of its
// own so that the package held in memory here does not count.
long child_peak_kib(const char* self, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv = {const_cast<char*>(self)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    close(out[1]);
    char text[64] = {};
    const ssize_t got = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the measuring process failed");
    }
    return std::atol(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--idle") {
        std::printf("%ld\n", own_peak_kib());
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--convert") {
        auto count = orvane::tile_packages::to_mbtiles(argv[2], argv[3], [](double) {}, [] { return false; });
        std::printf("%ld\n", own_peak_kib());
        return count ? 0 : 1;
    }
    try {
        orvane::TempDir dir;
        const fs::path package_path = dir.path() / "bench.tpk";
        const Clock::time_point made = Clock::now();
        const Package package = make_package(package_path);
        std::printf("package: %zu tiles of %zu bytes in %zu bundles, %.1f MB, made in %.1f s\n",
                    package.blobs.size(), kTileBytes, package.bundles.size(),
                    fs::file_size(package_path) / 1e6, seconds_since(made));

        std::vector<double> base_times, our_times;
        for (int round = 0; round < 3; ++round) {
            base_times.push_back(plain_insert(package, dir.path() / "plain.mbtiles"));
            our_times.push_back(ours(package_path, dir.path() / "ours.mbtiles", package.blobs.size()));
        }
        const double base = median(base_times), own = median(our_times);
        const double tiles = static_cast<double>(package.blobs.size());
        std::printf("plain SQLite insert from memory: %.0f tiles/s (median of 3, %.2f s)\n",
                    tiles / base, base);
        std::printf("to_mbtiles from the package:     %.0f tiles/s (median of 3, %.2f s)\n",
                    tiles / own, own);
        std::printf("to_mbtiles / plain insert: %.0f %% (target: at least 60 %%)\n",
                    100.0 * base / own);

        const long idle = child_peak_kib(argv[0], {"--idle"});
        const long converting = child_peak_kib(
            argv[0], {"--convert", package_path.string(), (dir.path() / "rss.mbtiles").string()});
        std::printf("peak RSS: idle %.1f MB, converting %.1f MB (+%.1f MB; largest bundle with its "
                    "index %.1f MB, whole package %.1f MB)\n",
                    idle / 1024.0, converting / 1024.0, (converting - idle) / 1024.0,
                    package.largest_pair / 1e6, fs::file_size(package_path) / 1e6);

        const orvane::AppHandle app{ORVANE_RESOURCES};
        std::vector<double> inspect_times;
        for (int i = 0; i < 21; ++i) {
            const Clock::time_point start = Clock::now();
            auto result = orvane::inspect_path(app, package_path.string());
            inspect_times.push_back(seconds_since(start));
            if (!result || result->validation.code != "ok" || result->nativeMaxZoom != kTopLevel) {
                throw std::runtime_error("inspection did not accept the package");
            }
        }
        const double inspect = median(inspect_times);
        std::printf("inspection: %.3f ms (median of 21) = %.3f %% of to_mbtiles (target: at most "
                    "5 %%)\n",
                    inspect * 1e3, 100.0 * inspect / own);
        const bool met = base / own >= 0.6 && inspect / own <= 0.05;
        std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tpk: %s\n", e.what());
        return 1;
    }
}
