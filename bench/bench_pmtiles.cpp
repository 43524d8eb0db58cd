// Packing PMTiles with our own writer against the peers, in the same run:
//
// 1. .tpk -> PMTiles with `orvane-tiles convert` against tpkutils (PyPI)
//    writing an MBTiles that `pmtiles convert` then packs, and against
//    the chain we had before (our .tpk reader into an MBTiles, then
//    `pmtiles convert`). Targets: at least 5x the peers, 2.5x the old chain.
// 2. MBTiles -> PMTiles with `orvane-tiles convert` against `pmtiles
//    convert`. Targets: at least 3x faster, peak memory at most 25 % of its.
// 3. The same on two cores (taskset -c 0,1): never slower than the peer.
//
// Inputs: a .tpk with levels 0 to 10 fully covered (1,398,101 distinct
// PNG-signed tiles of 290 bytes, about 407 MB) and its MBTiles, made once in
// ~/.cache/orvane-bench/pmtiles; with --large also levels 0 to 11
// (5,592,405 tiles). Each figure is the median of alternating rounds
// (--rounds N, default 2); peak memory is the largest resident size of the
// processes of one conversion (wait4).
//
// The peers: `pmtiles` from resources/binaries, tpkutils in the venv
// ~/.cache/orvane-bench/tpkutils (scripts/bench.sh installs it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/full_tpk.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    double peak_mb = 0;
    bool ok = false;
};

Run run(const std::vector<std::string>& argv) {
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.ok) std::fprintf(stderr, "bench: %s failed (status %d)\n", argv[0].c_str(), status);
    return r;
}

Run chain(const std::vector<std::vector<std::string>>& steps) {
    Run all{0, 0, true};
    for (const auto& step : steps) {
        const Run r = run(step);
        all.seconds += r.seconds;
        all.peak_mb = std::max(all.peak_mb, r.peak_mb);
        all.ok = all.ok && r.ok;
    }
    return all;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
    std::vector<double> seconds, peak;
    void add(const Run& r) {
        seconds.push_back(r.seconds);
        peak.push_back(r.peak_mb);
    }
    double s() const { return median(seconds); }
    double mb() const { return median(peak); }
};

void line(const char* what, const Figures& f) { std::printf("  %-44s %8.2f s  %8.0f MB peak\n", what, f.s(), f.mb()); }

fs::path cache_dir() {
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".cache/orvane-bench/pmtiles";
}

// The .tpk of levels 0..top and its MBTiles, made once.
std::pair<fs::path, fs::path> inputs(unsigned top) {
    const fs::path dir = cache_dir();
    fs::create_directories(dir);
    const fs::path tpk = dir / ("full" + std::to_string(top) + ".tpk");
    const fs::path mbtiles = dir / ("full" + std::to_string(top) + ".mbtiles");
    if (!fs::exists(tpk)) {
        std::printf("making %s\n", tpk.c_str());
        orvane::testing::write_full_tpk(tpk.string() + ".part", top);
        // tpkutils also reads the item and service descriptions, which our reader does not need.
        const Run described = run({"python3", "-c",
                                   "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                                   "    z.writestr('esriinfo/iteminfo.xml', '<ESRI_ItemInformation><title>full</title>"
                                   "<summary>s</summary><tags>t</tags><description>d</description>"
                                   "<accessinformation>a</accessinformation><licenseinfo>l</licenseinfo>"
                                   "</ESRI_ItemInformation>')\n"
                                   "    z.writestr('servicedescriptions/mapserver/mapserver.json', '{\"resourceInfo\": "
                                   "{\"geoFullExtent\": {\"xmin\": -180, \"ymin\": -85, \"xmax\": 180, \"ymax\": 85}}, "
                                   "\"resources\": []}')",
                                   tpk.string() + ".part"});
        if (!described.ok) std::exit(2);
        fs::rename(tpk.string() + ".part", tpk);
    }
    if (!fs::exists(mbtiles)) {
        std::printf("making %s\n", mbtiles.c_str());
        auto made = orvane::tile_packages::to_mbtiles(tpk.string(), mbtiles.string() + ".part", [](double) {},
                                                      [] { return false; });
        if (!made) {
            std::fprintf(stderr, "bench: %s\n", made.error().c_str());
            std::exit(2);
        }
        fs::rename(mbtiles.string() + ".part", mbtiles);
    }
    return {tpk, mbtiles};
}

bool ratio(const char* what, double ours, double theirs, double target, bool higher_is_better = true) {
    const double r = theirs / ours;
    const bool met = higher_is_better ? r >= target : r <= target;
    std::printf("  %-44s %6.2fx  (target %s %.2fx: %s)\n", what, r, higher_is_better ? ">=" : "<=", target,
                met ? "met" : "NOT met");
    return met;
}

bool bench_level(unsigned top, int rounds) {
    const auto [tpk, mbtiles] = inputs(top);
    const std::string root = ORVANE_SOURCE_DIR;
    const std::string tool = root + "/build/bin/orvane-tiles";
    const std::string pmtiles = std::string(ORVANE_RESOURCES) + "/binaries/pmtiles";
    const char* home = std::getenv("HOME");
    const std::string python = std::string(home ? home : "") + "/.cache/orvane-bench/tpkutils/bin/python3";
    const bool have_tpkutils = fs::exists(python);
    const fs::path out = cache_dir() / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string ours_pm = (out / ("full" + std::to_string(top) + ".pmtiles")).string();
    const std::string peer_mb = (out / "peer.mbtiles").string(), peer_pm = (out / "peer.pmtiles").string();

    Figures ours_tpk, peer_tpk, old_tpk, ours_mb, peer_mbf, ours_mb2, peer_mb2;
    for (int round = 0; round < rounds; ++round) {
        ours_tpk.add(run({tool, "convert", tpk.string(), "--to", "pmtiles", "--out", out.string()}));
        fs::remove(ours_pm);
        if (have_tpkutils) {
            peer_tpk.add(chain({{python, "-c", "import sys; from tpkutils import TPK; TPK(sys.argv[1]).to_mbtiles(sys.argv[2])",
                                 tpk.string(), peer_mb},
                                {pmtiles, "convert", peer_mb, peer_pm}}));
            fs::remove(peer_mb);
            fs::remove(peer_pm);
        }
        // The chain before: our reader into an MBTiles, then the tool.
        {
            const auto start = Clock::now();
            auto made = orvane::tile_packages::to_mbtiles(tpk.string(), peer_mb, [](double) {}, [] { return false; });
            const double reading = std::chrono::duration<double>(Clock::now() - start).count();
            Run packed = run({pmtiles, "convert", peer_mb, peer_pm});
            packed.seconds += reading;
            if (!made) packed.ok = false;
            old_tpk.add(packed);
            fs::remove(peer_mb);
            fs::remove(peer_pm);
        }
        ours_mb.add(run({tool, "convert", mbtiles.string(), "--to", "pmtiles", "--out", out.string()}));
        if (round == 0) {
            const Run verify = run({pmtiles, "verify", ours_pm});
            std::printf("  pmtiles verify of our archive: %s\n", verify.ok ? "valid" : "FAILED");
        }
        fs::remove(ours_pm);
        peer_mbf.add(run({pmtiles, "convert", mbtiles.string(), peer_pm}));
        fs::remove(peer_pm);
        ours_mb2.add(run({"taskset", "-c", "0,1", tool, "convert", mbtiles.string(), "--to", "pmtiles", "--out",
                          out.string()}));
        fs::remove(ours_pm);
        peer_mb2.add(run({"taskset", "-c", "0,1", pmtiles, "convert", mbtiles.string(), peer_pm}));
        fs::remove(peer_pm);
    }
    fs::remove_all(out);

    const unsigned long long tiles = ((1ull << (2 * (top + 1))) - 1) / 3;
    std::printf("\nlevels 0-%u, %llu tiles, .tpk %.0f MB, MBTiles %.0f MB, medians of %d round(s)\n", top, tiles,
                static_cast<double>(fs::file_size(tpk)) / 1e6, static_cast<double>(fs::file_size(mbtiles)) / 1e6, rounds);
    line(".tpk -> PMTiles, ours", ours_tpk);
    if (have_tpkutils) line(".tpk -> PMTiles, tpkutils + pmtiles convert", peer_tpk);
    line(".tpk -> PMTiles, our reader + pmtiles convert", old_tpk);
    line("MBTiles -> PMTiles, ours", ours_mb);
    line("MBTiles -> PMTiles, pmtiles convert", peer_mbf);
    line("MBTiles -> PMTiles on 2 cores, ours", ours_mb2);
    line("MBTiles -> PMTiles on 2 cores, pmtiles convert", peer_mb2);
    bool met = true;
    if (have_tpkutils) met &= ratio(".tpk: speed against tpkutils + pmtiles", ours_tpk.s(), peer_tpk.s(), 5.0);
    met &= ratio(".tpk: speed against the chain before", ours_tpk.s(), old_tpk.s(), 2.5);
    met &= ratio("MBTiles: speed against pmtiles convert", ours_mb.s(), peer_mbf.s(), 3.0);
    met &= ratio("MBTiles: peak memory, ours over pmtiles", peer_mbf.mb(), ours_mb.mb(), 0.25, false);
    met &= ratio("MBTiles on 2 cores: speed against pmtiles", ours_mb2.s(), peer_mb2.s(), 1.0);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 2;
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--large") large = true;
        if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    bool met = bench_level(10, rounds);
    if (large) met &= bench_level(11, rounds);
    return met ? 0 : 1;
}
