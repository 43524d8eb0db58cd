// Inspection's own cost beside the gdalinfo run it waits for. The target is
// at most 2 ms of own work per .tif beyond the engine call.
//
// 1. inspect_path on a sample .tif against run_capture of the same gdalinfo
//    call, interleaved so that both see the same machine load; the paired
//    difference is inspection's own share, but the engine run itself varies
//    by milliseconds, so this figure is only a cross-check.
// 2. The own work measured directly, many times: the dispatch (metadata
//    query and extension) on a path that needs no engine, and the
//    interpretation (parse the captured document and build the result) of
//    the largest gdalinfo document of the samples.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "inspect/inspect_path.hpp"
#include "inspect/raster_inspect.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const orvane::AppHandle app{ORVANE_RESOURCES};
    const fs::path samples = fs::path(ORVANE_SHARED_DATA) / "geotiff";
    const fs::path gdalinfo = orvane::gdal_bin(app, "gdalinfo");
    const orvane::Envs envs = orvane::gdal_envs(app);

    // The largest gdalinfo document among the sample rasters.
    std::string largest_path, largest_document;
    for (const auto& entry : fs::directory_iterator(samples)) {
        if (entry.path().extension() != ".tif") continue;
        auto output = orvane::run_capture(gdalinfo, {"-json", entry.path().string()}, envs);
        if (!output) {
            std::fprintf(stderr, "gdalinfo failed on %s: %s\n", entry.path().c_str(),
                         output.error().c_str());
            return 1;
        }
        if (output->size() > largest_document.size()) {
            largest_document = *output;
            largest_path = entry.path().string();
        }
    }
    if (largest_document.empty()) {
        std::fprintf(stderr, "no sample rasters in %s\n", samples.c_str());
        return 1;
    }

    constexpr int kEngineRounds = 40;
    std::vector<double> engine_ms, inspect_ms;
    // The second run of a pair is measurably slower than the first, so the
    // order alternates.
    auto time_engine = [&] {
        const auto start = Clock::now();
        const bool done = orvane::run_capture(gdalinfo, {"-json", largest_path}, envs).has_value();
        engine_ms.push_back(ms_since(start));
        return done;
    };
    auto time_inspect = [&] {
        const auto start = Clock::now();
        const bool done = orvane::inspect_path(app, largest_path).has_value();
        inspect_ms.push_back(ms_since(start));
        return done;
    };
    for (int i = 0; i < kEngineRounds; ++i) {
        const bool done = i % 2 == 0 ? time_engine() && time_inspect()
                                     : time_inspect() && time_engine();
        if (!done) {
            std::fprintf(stderr, "inspection of %s failed\n", largest_path.c_str());
            return 1;
        }
    }

    constexpr int kInterpretRounds = 20000;
    std::size_t checksum = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kInterpretRounds; ++i) {
        const auto document = nlohmann::json::parse(largest_document);
        checksum += orvane::raster_result(largest_path, 1, document).bandSummary.size();
    }
    const double interpret_ms = ms_since(start) / kInterpretRounds;

    // Dispatch alone (metadata query, extension, result) on a path whose kind
    // needs no engine.
    const std::string mbtiles = (fs::path(ORVANE_SHARED_DATA) / "mbtiles" / "plain_1.mbtiles").string();
    const auto dispatch_start = Clock::now();
    for (int i = 0; i < kInterpretRounds; ++i) {
        checksum += orvane::inspect_path(app, mbtiles)->sizeBytes & 1;
    }
    const double dispatch_ms = ms_since(dispatch_start) / kInterpretRounds;

    std::vector<double> differences;
    for (int i = 0; i < kEngineRounds; ++i) differences.push_back(inspect_ms[i] - engine_ms[i]);
    const double engine = median(engine_ms);
    const double inspect = median(inspect_ms);
    std::printf("sample: %s (gdalinfo document %zu bytes)\n", largest_path.c_str(),
                largest_document.size());
    std::printf("gdalinfo via run_capture, median of %d: %.3f ms\n", kEngineRounds, engine);
    std::printf("inspect_path,             median of %d: %.3f ms\n", kEngineRounds, inspect);
    double difference_sum = 0;
    for (double d : differences) difference_sum += d;
    std::printf("inspect_path minus gdalinfo, mean of paired differences: %.3f ms "
                "(a cross-check only: the engine's run-to-run spread is larger)\n",
                difference_sum / kEngineRounds);
    std::printf("dispatch alone (.mbtiles, no engine), mean of %d: %.4f ms\n", kInterpretRounds,
                dispatch_ms);
    std::printf("interpretation alone (parse + result), mean of %d: %.4f ms\n", kInterpretRounds,
                interpret_ms);
    std::printf("own work = dispatch + interpretation: %.4f ms (target <= 2 ms)\n",
                dispatch_ms + interpret_ms);
    std::printf("interpretation / gdalinfo run: %.5f\n", interpret_ms / engine);
    std::printf("(checksum %zu)\n", checksum);
    return dispatch_ms + interpret_ms <= 2.0 ? 0 : 2;
}
