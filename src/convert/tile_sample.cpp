#include "convert/tile_sample.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/sqlite.hpp"
#include "base/work_folder.hpp"
#include "convert/chains.hpp"
#include "convert/pyramid_args.hpp"
#include "engines/gdalinfo_json.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

std::string arg(const fs::path& path) { return engine_path_arg(path.string()); }

// Tiles at the middles of the four quarters of `range` (fewer when it is
// smaller than two tiles in a direction).
std::vector<std::pair<int, int>> spread_tiles(const TileRange& range) {
    std::set<std::pair<int, int>> picked;
    for (const double fy : {0.25, 0.75}) {
        for (const double fx : {0.25, 0.75}) {
            picked.emplace(range.x0 + static_cast<int>(fx * range.columns()),
                           range.y0 + static_cast<int>(fy * range.rows()));
        }
    }
    return {picked.begin(), picked.end()};
}

// The encoded sizes of the tiles an MBTiles file holds; none when the writer
// left the tile out (no data in it) or wrote nothing.
std::vector<long long> tile_sizes(const fs::path& file) {
    std::vector<long long> sizes;
    std::error_code error;
    if (!fs::exists(file, error)) return sizes;
    auto db = open_sqlite(file, SQLITE_OPEN_READONLY);
    if (!db) return sizes;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db->get(), "SELECT length(tile_data) FROM tiles", -1, &raw, nullptr) != SQLITE_OK) {
        return sizes;
    }
    SqliteStmt statement(raw);
    while (sqlite3_step(raw) == SQLITE_ROW) sizes.push_back(sqlite3_column_int64(raw, 0));
    return sizes;
}

struct Rendered {
    std::expected<std::string, std::string> run;
    std::vector<long long> sizes;
};

// One engine run per tile, side by side.
std::vector<Rendered> render_tiles(const fs::path& translate, const EngineArgs& creation, const fs::path& vrt,
                                   const TileRange& all, const std::vector<std::pair<int, int>>& picked,
                                   const fs::path& work, const Envs& env) {
    std::vector<Rendered> rendered(picked.size(), Rendered{std::string(), {}});
    std::vector<std::jthread> runs;
    for (std::size_t i = 0; i < picked.size(); ++i) {
        runs.emplace_back([&, i] {
            const fs::path out = work / ("tile_" + std::to_string(i) + ".mbtiles");
            EngineArgs args = creation;
            args.insert(args.end(), {"-srcwin", engine_number(static_cast<long long>(picked[i].first - all.x0) * kTileSize),
                                     engine_number(static_cast<long long>(picked[i].second - all.y0) * kTileSize),
                                     engine_number(static_cast<long long>(kTileSize)),
                                     engine_number(static_cast<long long>(kTileSize)), arg(vrt), arg(out)});
            rendered[i].run = run_capture(translate, args, env);
            if (rendered[i].run) rendered[i].sizes = tile_sizes(out);
        });
    }
    runs.clear();
    return rendered;
}

std::expected<void, std::string> sample_pyramid(const AppHandle& app, const TileSampleRequest& request,
                                                const fs::path& work, const Envs& env, TileSample& sample) {
    const fs::path gdalwarp = gdal_bin(app, "gdalwarp");
    const fs::path translate = gdal_bin(app, "gdal_translate");
    const std::string input = engine_path_arg(request.input);
    RasterTileOptions tiles = request.tiles;
    tiles.tileSize = kTileSize;
    if (tiles.lossless) tiles = {"png", std::nullopt, kTileSize, tiles.resampling, false};
    sample.encoded = tiles;

    const fs::path plan_vrt = work / "plan.vrt";
    if (auto r = run_capture(gdalwarp, warp_to_vrt(input, plan_vrt, {}, request.source_crs, {}), env); !r) {
        return std::unexpected(r.error());
    }
    auto plan = read_pyramid_plan(app, plan_vrt, env);
    if (!plan) return std::unexpected(plan.error());
    const ZoomSpan zooms = pyramid_zooms(plan->grid, std::nullopt, std::nullopt);
    if (zooms.max < 0) return std::unexpected("the raster's resolution fits no web map zoom level.");
    const TileRange top = covering_tiles(grid_box(plan->grid), zooms.max);
    if (top.count() == 0) return std::unexpected("the raster lies outside the web map's extent.");
    sample.zoom = zooms.max;
    sample.tiles = top.count();

    std::string source = input;
    if (plan->colour_table) {
        const fs::path expanded = work / "colours.vrt";
        if (auto r = run_capture(translate, {"-of", "VRT", "-expand", "rgba", input, arg(expanded)}, env); !r) {
            return std::unexpected(r.error());
        }
        source = arg(expanded);
    }
    // Only the picked tiles' pixels are ever computed from this virtual raster.
    const fs::path top_vrt = work / "top.vrt";
    if (auto r = run_capture(gdalwarp,
                             warp_to_vrt(source, top_vrt, tile_grid_args(top, kTileSize), request.source_crs,
                                         warp_choice(*plan, tiles)),
                             env);
        !r) {
        return std::unexpected(r.error());
    }
    const auto picked = spread_tiles(top);
    long long bytes = 0;
    for (const Rendered& r : render_tiles(translate, mbtiles_creation("sample", tiles), top_vrt, top, picked, work, env)) {
        if (!r.run) return std::unexpected(r.run.error());
        ++sample.sampled;
        for (const long long size : r.sizes) {
            ++sample.filled;
            bytes += size;
        }
    }
    if (sample.filled > 0) sample.mean_tile_bytes = static_cast<double>(bytes) / sample.filled;
    return {};
}

// A window at the middle of the raster, `step` source pixels to one, at most
// kCogWindow pixels square, written as a COG: its pixels and bytes.
std::expected<std::pair<long long, long long>, std::string> cog_window(
    const AppHandle& app, const TileSampleRequest& request, const fs::path& out, const Envs& env,
    long long width, long long height, long long step) {
    const long long w = std::min(width / step, static_cast<long long>(kCogWindow));
    const long long h = std::min(height / step, static_cast<long long>(kCogWindow));
    EngineArgs args{"-of", "COG"};
    if (request.source_crs) args.insert(args.end(), {"-a_srs", *request.source_crs});
    const auto& creation = cog_creation_args();
    args.insert(args.end(), creation.begin(), creation.end());
    args.insert(args.end(), {"-srcwin", engine_number((width - w * step) / 2), engine_number((height - h * step) / 2),
                             engine_number(w * step), engine_number(h * step)});
    if (step > 1) args.insert(args.end(), {"-r", "average", "-outsize", engine_number(w), engine_number(h)});
    args.insert(args.end(), {engine_path_arg(request.input), arg(out)});
    if (auto r = run_capture(gdal_bin(app, "gdal_translate"), args, env); !r) return std::unexpected(r.error());
    std::error_code error;
    const auto bytes = fs::file_size(out, error);
    if (error) return std::unexpected("the sample COG was not written: " + error.message());
    return std::pair{w * h, static_cast<long long>(bytes)};
}

// The raster's own pixels in a window, and an overview's in a window of half
// the resolution when the COG will have overviews.
std::expected<void, std::string> sample_cog(const AppHandle& app, const TileSampleRequest& request,
                                            const fs::path& work, const Envs& env, TileSample& sample) {
    auto info = gdalinfo_json(app, engine_path_arg(request.input), env);
    if (!info) return std::unexpected(info.error());
    long long width = 0, height = 0;
    try {
        width = info->at("size").at(0).get<long long>();
        height = info->at("size").at(1).get<long long>();
    } catch (const nlohmann::json::exception&) {
    }
    if (width <= 0 || height <= 0) return std::unexpected("the raster has no pixels to sample.");
    sample.width = width;
    sample.height = height;
    auto full = cog_window(app, request, work / "window.tif", env, width, height, 1);
    if (!full) return std::unexpected(full.error());
    std::tie(sample.window_pixels, sample.window_bytes) = *full;
    if (std::max(width, height) > kCogWindow) {
        auto half = cog_window(app, request, work / "overview.tif", env, width, height, 2);
        if (!half) return std::unexpected(half.error());
        std::tie(sample.overview_pixels, sample.overview_bytes) = *half;
    }
    return {};
}

}  // namespace

std::expected<TileSample, std::string> sample_tiles(const AppHandle& app, const TileSampleRequest& request) {
    if (const std::string fault = raster_tile_options_fault(request.tiles); !fault.empty()) {
        return std::unexpected(fault);
    }
    std::error_code error;
    const fs::path dir = request.work_dir.empty() ? fs::temp_directory_path(error) : request.work_dir;
    auto work = WorkFolder::create(dir, "orvane-sample");
    if (!work) return std::unexpected(work.error());
    const Envs env = gdal_envs(app);
    TileSample sample;
    if (auto r = sample_pyramid(app, request, work->path(), env, sample); !r) return std::unexpected(r.error());
    if (auto r = sample_cog(app, request, work->path(), env, sample); !r) return std::unexpected(r.error());
    return sample;
}

}  // namespace orvane
