// Inspection's own cost beside the gdalinfo run it waits for. The target is
// at most 2 ms of own work per .tif beyond the engine call.
//
// 1. inspect_path on a sample .tif against run_capture of the same gdalinfo
//    call, interleaved so that both see the same machine load; the difference
//    of the medians is inspection's own share (noisy: the engine run itself
//    varies by milliseconds).
// 2. The interpretation stage alone (parse the captured document and build
//    the result) on the largest gdalinfo document of the samples, many times.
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

    constexpr int kEngineRounds = 30;
    std::vector<double> engine_ms, inspect_ms;
    for (int i = 0; i < kEngineRounds; ++i) {
        auto start = Clock::now();
        auto output = orvane::run_capture(gdalinfo, {"-json", largest_path}, envs);
        engine_ms.push_back(ms_since(start));
        start = Clock::now();
        auto result = orvane::inspect_path(app, largest_path);
        inspect_ms.push_back(ms_since(start));
        if (!output || !result) {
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

    const double engine = median(engine_ms);
    const double inspect = median(inspect_ms);
    std::printf("sample: %s (gdalinfo document %zu bytes)\n", largest_path.c_str(),
                largest_document.size());
    std::printf("gdalinfo via run_capture, median of %d: %.3f ms\n", kEngineRounds, engine);
    std::printf("inspect_path,             median of %d: %.3f ms\n", kEngineRounds, inspect);
    std::printf("inspect_path minus gdalinfo:             %.3f ms (target <= 2 ms; noisy)\n",
                inspect - engine);
    std::printf("interpretation alone (parse + result), mean of %d: %.4f ms (target <= 2 ms)\n",
                kInterpretRounds, interpret_ms);
    std::printf("interpretation / gdalinfo run: %.5f\n", interpret_ms / engine);
    std::printf("(checksum %zu)\n", checksum);
    return interpret_ms <= 2.0 ? 0 : 2;
}
