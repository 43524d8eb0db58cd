// The raster chains on a large GeoTIFF against what a GIS user would run
// instead, in the same run, alternating:
//   - GeoTIFF -> PMTiles: convert_file against `rio pmtiles` (same zoom range,
//     256 px WebP tiles, bilinear resampling, one job per processor) and
//     against the four engine steps of the chain as it was (gdalwarp to
//     GeoTIFF, gdal_translate to MBTiles, gdaladdo, pmtiles convert), on every
//     processor and on two;
//   - the tile pyramid with averaged overview levels against the same pyramid
//     with overviews from the nearest pixel (as it was made before), on every
//     processor and on two;
//   - GeoTIFF -> COG in Web Mercator: convert_file against
//     `rio cogeo create --web-optimized`.
// It also compares the tiles of our pyramid with those of the old chain.
//
//   bench_raster [ROUNDS] [SIZE_PX] [PART]   (defaults 3, 8000 and both parts;
//                                            PART "pmtiles" or "cog" runs that one)
//
// The peers live in a venv under ~/.cache/orvane-bench (scripts/bench.sh
// installs them); without it only the ratios against the old chain are shown.

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "bench_support.hpp"
#include "convert/convert_file.hpp"
#include "convert/parallel_steps.hpp"
#include "convert/raster_pyramid.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "support/pmtiles_reader.hpp"
#include "support/webp_image.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::bench;

class CountingSink : public orvane::EventSink {
public:
    void deliver(std::string_view, const nlohmann::ordered_json&) noexcept override { ++events; }
    std::atomic<long> events{0};
};

fs::path cache_dir() {
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".cache" / "orvane-bench";
}

struct Setup {
    orvane::AppHandle app{fs::path(ORVANE_RESOURCES)};
    orvane::Envs envs = orvane::gdal_envs(app);
    fs::path input, work, rio;
};

std::optional<double> ours(const Setup& s, const std::string& format, bool reproject,
                           const fs::path& out) {
    CountingSink sink;
    orvane::ConvertState state;
    const orvane::ConvertRequest request{"bench", s.input.string(), "geotiff", format, out.string(),
                                         reproject};
    const auto start = Clock::now();
    auto result = orvane::convert_file(s.app, sink, state, request);
    const double took = seconds_since(start);
    if (!result) {
        std::fprintf(stderr, "convert_file failed: %s\n", result.error().c_str());
        return std::nullopt;
    }
    return took;
}

// The pyramid alone (the chain's engines and packing, without the
// inspection convert_file does first), its overviews averaged or nearest.
std::optional<double> pyramid(const Setup& s, bool nearest_overviews, const fs::path& target) {
    CountingSink sink;
    orvane::ConvertState state;
    orvane::PyramidOptions options;
    options.nearest_overviews = nearest_overviews;
    const orvane::PyramidFiles files{orvane::engine_path_arg(s.input.string()), "bench", s.work / "parts",
                                     target.string()};
    const auto start = Clock::now();
    auto result = orvane::run_raster_pyramid(s.app, sink, state, "bench", files, s.envs, 0, 0, options);
    const double took = seconds_since(start);
    if (!result) {
        std::fprintf(stderr, "pyramid failed: %s\n", result.error().c_str());
        return std::nullopt;
    }
    return took;
}

// The four steps of the chain as it was, run directly.
std::optional<double> old_chain(const Setup& s, const fs::path& target) {
    const fs::path tif = s.work / "old.tif", mbtiles = s.work / "old.mbtiles";
    fs::remove(mbtiles);
    const auto start = Clock::now();
    auto gdal = [&](const char* tool, std::vector<std::string> args) {
        return run_timed(orvane::gdal_bin(s.app, tool), args, s.envs).has_value();
    };
    const bool ok =
        gdal("gdalwarp", {"-t_srs", "EPSG:3857", "-r", "bilinear", "-of", "GTiff", "-overwrite",
                          s.input.string(), tif.string()}) &&
        gdal("gdal_translate",
             {"-of", "MBTiles", "-co", "TILE_FORMAT=WEBP", tif.string(), mbtiles.string()}) &&
        gdal("gdaladdo", {mbtiles.string()}) &&
        run_timed(orvane::pmtiles_bin(s.app), {"convert", mbtiles.string(), target.string()});
    const double took = seconds_since(start);
    fs::remove(tif);
    fs::remove(mbtiles);
    if (!ok) return std::nullopt;
    return took;
}

std::optional<double> rio_pmtiles(const Setup& s, int min_zoom, int max_zoom, int jobs,
                                  const fs::path& target) {
    return run_timed(s.rio, {"pmtiles", "-f", "WEBP", "--tile-size", "256", "--resampling", "bilinear", "--zoom-levels",
                             std::to_string(min_zoom) + ".." + std::to_string(max_zoom), "-j",
                             std::to_string(jobs), s.input.string(), target.string()});
}

std::optional<double> rio_cogeo(const Setup& s, int threads, const fs::path& target) {
    return run_timed(s.rio, {"cogeo", "create", "--web-optimized", "--cog-profile", "deflate",
                             "--threads", std::to_string(threads),
                             s.input.string(), target.string()});
}

void print_ratio(const char* what, const std::vector<double>& a, const std::vector<double>& b,
                 const char* target) {
    if (a.empty() || b.empty()) return;
    const double ma = median(a), mb = median(b);
    std::printf("  %-52s %7.2f s vs %7.2f s  ratio %.3f  (target %s)\n", what, ma, mb, ma / mb,
                target);
}

bool pin_to_two_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

void print_comparison(const fs::path& mine, const fs::path& theirs) {
    using namespace orvane::testing;
    const PmtilesArchive a = read_pmtiles(mine), b = read_pmtiles(theirs);
    const TileSetComparison c = compare_tile_sets(a.tiles, b.tiles);
    std::printf("tiles, ours against the old chain (zooms %d-%d against %d-%d):\n", a.min_zoom,
                a.max_zoom, b.min_zoom, b.max_zoom);
    for (int z = std::min(a.min_zoom, b.min_zoom); z <= std::max(a.max_zoom, b.max_zoom); ++z) {
        std::printf("  zoom %2d: both %4d, only ours %3d, only the old chain's %3d\n", z,
                    c.both.count(z) ? c.both.at(z) : 0,
                    c.only_first.count(z) ? c.only_first.at(z) : 0,
                    c.only_second.count(z) ? c.only_second.at(z) : 0);
    }
    std::printf("  mean absolute difference of decoded tiles: %.3f / 255 per channel "
                "(target <= 3) over %lld pixels with data\n",
                c.mean_abs_diff, c.compared_pixels);
    std::printf("  pixels transparent in ours where the old chain has colour: %lld "
                "(its black wedges are transparent in ours)\n", c.lost_pixels);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int size = argc > 2 ? std::atoi(argv[2]) : 8000;
    const std::string part = argc > 3 ? argv[3] : "";
    const bool run_pmtiles = part != "cog", run_cog = part != "pmtiles";
    Setup s;
    fs::create_directories(cache_dir());
    s.input = cache_dir() / ("rgb" + std::to_string(size) + ".tif");
    if (!fs::exists(s.input)) {
        auto made = orvane::run_capture(
            orvane::gdal_bin(s.app, "gdal_translate"),
            {"-outsize", std::to_string(size), std::to_string(size),
             (fs::path(ORVANE_SHARED_DATA) / "geotiff" / "RGB.byte.tif").string(),
             s.input.string()},
            s.envs);
        if (!made) {
            std::fprintf(stderr, "cannot make the input: %s\n", made.error().c_str());
            return 1;
        }
    }
    char pattern[] = "/tmp/orvane-bench-raster-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    s.work = pattern;
    const fs::path out = s.work / "out";
    fs::create_directory(out);
    s.rio = cache_dir() / "peers" / "bin" / "rio";
    const bool have_rio = fs::exists(s.rio);
    const int cpus = orvane::available_cpus();
    std::printf("input: %d x %d RGB GeoTIFF (%s), %d processors, %d rounds%s\n", size, size,
                s.input.c_str(), cpus, rounds, have_rio ? "" : "; rio not installed: no peer ratios");
    int status = 0;
    auto fail = [&] {
        fs::remove_all(s.work);
        return 1;
    };

    std::vector<double> o_pm, r_pm, c_pm, o_pm2, c_pm2, o_cog, r_cog, avg, near, avg2, near2;
    if (run_pmtiles) {
        // Our pyramid first, to learn its zoom range for the peer.
        const fs::path ours_pm = out / ("rgb" + std::to_string(size) + ".pmtiles");
        if (!ours(s, "pmtiles", false, out)) return fail();
        const orvane::testing::PmtilesArchive mine = orvane::testing::read_pmtiles(ours_pm);
        std::printf("our pyramid: zoom %d-%d, %zu tiles (warm-up run, not counted)\n", mine.min_zoom,
                    mine.max_zoom, mine.tiles.size());

        for (int round = 1; round <= rounds; ++round) {
            auto a = ours(s, "pmtiles", false, out);
            auto b = have_rio ? rio_pmtiles(s, mine.min_zoom, mine.max_zoom, cpus, s.work / "rio.pmtiles")
                              : std::optional<double>(0.0);
            auto c = old_chain(s, s.work / "old.pmtiles");
            if (!a || !b || !c) return fail();
            o_pm.push_back(*a);
            if (have_rio) r_pm.push_back(*b);
            c_pm.push_back(*c);
            std::printf("round %d, PMTiles on %d processors: ours %.2f s, rio pmtiles %.2f s, old chain %.2f s\n",
                        round, cpus, *a, *b, *c);
            auto p = pyramid(s, false, s.work / "averaged.pmtiles");
            auto n = pyramid(s, true, s.work / "nearest.pmtiles");
            if (!p || !n) return fail();
            avg.push_back(*p);
            near.push_back(*n);
            std::printf("round %d, pyramid on %d processors: averaged overviews %.2f s, nearest overviews %.2f s\n",
                        round, cpus, *p, *n);
            std::fflush(stdout);
        }
        print_comparison(ours_pm, s.work / "old.pmtiles");
    }

    for (int round = 1; run_cog && round <= rounds; ++round) {
        auto a = ours(s, "cog", true, out);
        auto b = have_rio ? rio_cogeo(s, cpus, s.work / "rio_cog.tif") : std::optional<double>(0.0);
        if (!a || !b) return fail();
        o_cog.push_back(*a);
        if (have_rio) r_cog.push_back(*b);
        std::printf("round %d, COG in Web Mercator: ours %.2f s, rio cogeo %.2f s\n", round, *a, *b);
        std::fflush(stdout);
    }

    if (run_pmtiles && !pin_to_two_cpus()) {
        std::fprintf(stderr, "cannot pin to processors 0 and 1\n");
        status = 1;
    } else if (run_pmtiles) {
        for (int round = 1; round <= rounds; ++round) {
            auto a = ours(s, "pmtiles", false, out);
            auto c = old_chain(s, s.work / "old.pmtiles");
            if (!a || !c) return fail();
            o_pm2.push_back(*a);
            c_pm2.push_back(*c);
            std::printf("round %d, PMTiles on processors 0 and 1: ours %.2f s, old chain %.2f s\n",
                        round, *a, *c);
            auto p = pyramid(s, false, s.work / "averaged.pmtiles");
            auto n = pyramid(s, true, s.work / "nearest.pmtiles");
            if (!p || !n) return fail();
            avg2.push_back(*p);
            near2.push_back(*n);
            std::printf("round %d, pyramid on processors 0 and 1: averaged overviews %.2f s, nearest overviews %.2f s\n",
                        round, *p, *n);
            std::fflush(stdout);
        }
    }

    std::printf("medians (ours against the peer):\n");
    print_ratio("PMTiles against rio pmtiles --resampling bilinear", o_pm, r_pm, cpus >= 8 ? "<= 1.0" : "shown only");
    print_ratio("pyramid, averaged against nearest overviews", avg, near, "<= 1.10");
    print_ratio("pyramid, averaged against nearest, taskset -c 0,1", avg2, near2, "<= 1.10");
    print_ratio("PMTiles against the old chain", o_pm, c_pm, "<= 1.0");
    print_ratio("PMTiles against the old chain, taskset -c 0,1", o_pm2, c_pm2, "<= 1.0");
    print_ratio("COG in Web Mercator against rio cogeo --web-optimized", o_cog, r_cog,
                cpus >= 8 ? "<= 0.7" : "shown only");
    fs::remove_all(s.work);
    return status;
}
