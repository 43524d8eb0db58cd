// .tpkx to PMTiles: the GDAL chain the package once went through
// (gdal_translate to MBTiles with WebP tiles, gdaladdo, pmtiles convert)
// against the application's own chain (its V2 bundles read straight into
// its PMTiles writer, tiles unchanged), on Usa.tpkx and on a package made here
// of about 100 MB (levels 0 to 7 of real PNG tiles of about 4 KB).
// Target: the reader's chain at least 10 times faster.
//
// Then the reading stage alone: the .tpkx reader against the .tpk reader
// on packages of the same 349,525 tiles (levels 0 to 9), tiles per second.
// Target: the .tpkx reader at 60 % or more of the .tpk reader's rate.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "bench_support.hpp"
#include "convert/tpk_to_pmtiles.hpp"
#include "engines/engine_paths.hpp"
#include "support/full_tpk.hpp"
#include "support/temp_dir.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::bench::Clock;
using orvane::bench::median;
using orvane::bench::run_timed;
using orvane::bench::seconds_since;

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    put_be32(png, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A 256 x 256 RGBA PNG (what GDAL's reader of PNG packages decodes): its
// first 4 rows noise that differs from tile to tile, the rest transparent.
std::string noisy_png(unsigned z, unsigned x, unsigned y) {
    constexpr std::size_t kRow = 1 + 4 * 256;
    std::string raw(kRow * 256, '\0');
    std::uint64_t state = (std::uint64_t{z} << 48) ^ (std::uint64_t{x} << 24) ^ y ^ 0x9E3779B97F4A7C15ull;
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t i = 1; i < kRow; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            raw[row * kRow + i] = static_cast<char>(state);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_be32(header, 256);
    put_be32(header, 256);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

struct Engines {
    orvane::AppHandle app{fs::path(ORVANE_RESOURCES)};
    orvane::Envs gdal = [this] {
        orvane::Envs envs = orvane::gdal_envs(app);
        envs.emplace_back("GDAL_NUM_THREADS", "ALL_CPUS");
        return envs;
    }();
};

double need(std::optional<double> took, const char* what) {
    if (!took) throw std::runtime_error(std::string(what) + " failed");
    return *took;
}

// The chain of before: GDAL's reading and overviews, then packing.
double gdal_chain(const Engines& e, const fs::path& input, const fs::path& work) {
    const fs::path mbtiles = work / "gdal.mbtiles";
    const fs::path pmtiles = work / "gdal.pmtiles";
    fs::remove(mbtiles);
    fs::remove(pmtiles);
    double total = need(run_timed(orvane::gdal_bin(e.app, "gdal_translate"),
                                  {"-of", "MBTiles", "-co", "TILE_FORMAT=WEBP", "-co", "NAME=bench",
                                   input.string(), mbtiles.string()},
                                  e.gdal),
                        "gdal_translate");
    total += need(run_timed(orvane::gdal_bin(e.app, "gdaladdo"), {mbtiles.string()}, e.gdal), "gdaladdo");
    total += need(run_timed(orvane::pmtiles_bin(e.app), {"convert", mbtiles.string(), pmtiles.string()}),
                  "pmtiles convert");
    return total;
}

double read_package(const fs::path& input, const fs::path& mbtiles, std::uint64_t* tiles = nullptr) {
    const Clock::time_point start = Clock::now();
    auto report = orvane::tile_packages::to_mbtiles(input.string(), mbtiles, [](double) {}, [] { return false; });
    const double took = seconds_since(start);
    if (!report) throw std::runtime_error(report.error());
    if (tiles) *tiles = report->tiles;
    return took;
}

double own_chain(const fs::path& input, const fs::path& work) {
    const fs::path pmtiles = work / "own.pmtiles";
    const fs::path runs = work / "runs";
    fs::remove(pmtiles);
    fs::create_directories(runs);
    const Clock::time_point start = Clock::now();
    const orvane::TpkPacking packing{std::nullopt, std::nullopt, [](double) {}, [](double) {}, [] { return false; }};
    auto done = orvane::tpk_to_pmtiles(input.string(), pmtiles, runs, packing);
    const double took = seconds_since(start);
    if (!done) throw std::runtime_error(done.error());
    return took;
}

void compare_chains(const Engines& e, const char* label, const fs::path& input, const fs::path& work,
                    int rounds) {
    std::vector<double> gdal, own;
    for (int round = 0; round < rounds; ++round) {
        gdal.push_back(gdal_chain(e, input, work));
        own.push_back(own_chain(input, work));
    }
    const double g = median(gdal), o = median(own);
    std::printf("%s (%.1f MB): GDAL chain %.2f s, own chain %.2f s: %.1fx faster (target 10x) %s\n", label,
                fs::file_size(input) / 1e6, g, o, g / o, g / o >= 10 ? "PASS" : "FAIL");
}

}  // namespace

int main() {
    try {
        const Engines engines;
        orvane::TempDir dir;
        compare_chains(engines, "Usa.tpkx", fs::path(ORVANE_SHARED_DATA) / "tpkx/Usa.tpkx", dir.path(), 3);

        const fs::path made = dir.path() / "made.tpkx";
        orvane::testing::write_full_tpkx(made, 7, {}, noisy_png);
        if (std::getenv("BENCH_TPKX_KEEP")) fs::copy_file(made, std::getenv("BENCH_TPKX_KEEP"));
        compare_chains(engines, "made.tpkx, levels 0-7", made, dir.path(), 1);
        fs::remove(made);

        // The reading stage alone, on the same tiles in both forms.
        const fs::path tpk = dir.path() / "full.tpk";
        const fs::path tpkx = dir.path() / "full.tpkx";
        orvane::testing::write_full_tpk(tpk, 9);
        orvane::testing::write_full_tpkx(tpkx, 9);
        std::vector<double> v1, v2;
        std::uint64_t tiles = 0;
        for (int round = 0; round < 3; ++round) {
            v1.push_back(read_package(tpk, dir.path() / "v1.mbtiles", &tiles));
            v2.push_back(read_package(tpkx, dir.path() / "v2.mbtiles"));
        }
        const double r1 = tiles / median(v1), r2 = tiles / median(v2);
        std::printf("reading %llu tiles: .tpk %.0f tiles/s, .tpkx %.0f tiles/s: %.0f %% (target 60 %%) %s\n",
                    static_cast<unsigned long long>(tiles), r1, r2, 100 * r2 / r1, r2 >= 0.6 * r1 ? "PASS" : "FAIL");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tpkx: %s\n", e.what());
        return 1;
    }
}
