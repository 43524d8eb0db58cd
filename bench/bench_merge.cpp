// Merging tiles into one PMTiles archive against converting the single raster
// they were cut from, in the same run, alternating: the raster (made once
// from RGB.byte.tif, SIDE x TILE pixels square) is cut into SIDE x SIDE
// GeoTIFF tiles with gdal_translate -srcwin, then convert_file turns the
// whole raster into PMTiles, and the tiles merged into one.
//
//   bench_merge [ROUNDS] [SIDE] [TILE_PX]   (defaults 3, 4 and 4000: 16 tiles
//                                            of 4000 px against one of 16000)
//
// It also compares the two archives tile by tile.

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
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "support/pmtiles_reader.hpp"
#include "support/webp_image.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::bench;

class QuietSink : public orvane::EventSink {
public:
    void deliver(std::string_view, const nlohmann::ordered_json&) noexcept override {}
};

fs::path cache_dir() {
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".cache" / "orvane-bench";
}

std::optional<double> convert(const orvane::AppHandle& app, orvane::ConvertRequest request) {
    QuietSink sink;
    orvane::ConvertState state;
    const auto start = Clock::now();
    auto result = orvane::convert_file(app, sink, state, request);
    const double took = seconds_since(start);
    if (!result) {
        std::fprintf(stderr, "convert_file failed: %s\n", result.error().c_str());
        return std::nullopt;
    }
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int side = argc > 2 ? std::max(2, std::atoi(argv[2])) : 4;
    const int tile = argc > 3 ? std::max(64, std::atoi(argv[3])) : 4000;
    const int size = side * tile;
    const orvane::AppHandle app{fs::path(ORVANE_RESOURCES)};
    const orvane::Envs envs = orvane::gdal_envs(app);
    const fs::path translate = orvane::gdal_bin(app, "gdal_translate");

    fs::create_directories(cache_dir());
    const fs::path input = cache_dir() / ("rgb" + std::to_string(size) + ".tif");
    if (!fs::exists(input)) {
        auto made = orvane::run_capture(translate,
                                        {"-outsize", std::to_string(size), std::to_string(size),
                                         (fs::path(ORVANE_SHARED_DATA) / "geotiff" / "RGB.byte.tif").string(),
                                         input.string()},
                                        envs);
        if (!made) {
            std::fprintf(stderr, "cannot make the input: %s\n", made.error().c_str());
            return 1;
        }
    }
    char pattern[] = "/tmp/orvane-bench-merge-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path work = pattern;
    auto fail = [&] {
        fs::remove_all(work);
        return 1;
    };
    std::vector<std::string> members;
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const fs::path piece = work / ("tile_" + std::to_string(row) + "_" + std::to_string(column) + ".tif");
            auto cut = orvane::run_capture(translate,
                                           {"-q", "-srcwin", std::to_string(column * tile), std::to_string(row * tile),
                                            std::to_string(tile), std::to_string(tile), input.string(), piece.string()},
                                           envs);
            if (!cut) {
                std::fprintf(stderr, "cannot cut a tile: %s\n", cut.error().c_str());
                return fail();
            }
            members.push_back(piece.string());
        }
    }
    const fs::path one = work / "one", all = work / "all";
    fs::create_directories(one);
    fs::create_directories(all);
    const orvane::ConvertRequest whole{"whole", input.string(), "geotiff", "pmtiles", one.string(), false};
    orvane::ConvertRequest merged{"merged", members.front(), "geotiff", "pmtiles", all.string(), false};
    merged.merge = orvane::MergeRequest{"merged", members};
    std::printf("input: %d x %d RGB GeoTIFF against %d tiles of %d px cut from it, %d processors, %d rounds\n",
                size, size, side * side, tile, orvane::available_cpus(), rounds);

    // A warm-up of each, not counted.
    if (!convert(app, whole) || !convert(app, merged)) return fail();
    std::vector<double> single_times, merge_times;
    for (int round = 1; round <= rounds; ++round) {
        auto a = convert(app, whole);
        auto b = convert(app, merged);
        if (!a || !b) return fail();
        single_times.push_back(*a);
        merge_times.push_back(*b);
        std::printf("round %d: single raster %.2f s, merge of %d tiles %.2f s\n", round, *a, side * side, *b);
        std::fflush(stdout);
    }
    using namespace orvane::testing;
    const PmtilesArchive a = read_pmtiles(one / ("rgb" + std::to_string(size) + ".pmtiles"));
    const PmtilesArchive b = read_pmtiles(all / "merged.pmtiles");
    const TileSetComparison c = compare_tile_sets(a.tiles, b.tiles);
    long only_single = 0, only_merge = 0;
    for (const auto& [z, n] : c.only_first) only_single += n;
    for (const auto& [z, n] : c.only_second) only_merge += n;
    std::printf("tiles: %zu and %zu (only the single raster's %ld, only the merge's %ld); mean absolute "
                "difference %.3f / 255 over %lld pixels\n",
                a.tiles.size(), b.tiles.size(), only_single, only_merge, c.mean_abs_diff, c.compared_pixels);
    const double ms = median(single_times), mm = median(merge_times);
    std::printf("medians: merge %.2f s vs single raster %.2f s  ratio %.3f  (target <= 1.2)\n", mm, ms, mm / ms);
    fs::remove_all(work);
    return 0;
}
