#include "convert/raster_pyramid.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/path_text.hpp"
#include "base/progress.hpp"
#include "base/remove_quietly.hpp"
#include "base/tile_grid.hpp"
#include "convert/mbtiles_archive_info.hpp"
#include "convert/full_work_disk.hpp"
#include "convert/parallel_steps.hpp"
#include "convert/pyramid_args.hpp"
#include "convert/pyramid_feed.hpp"
#include "convert/pyramid_limit.hpp"
#include "convert/tile_mosaic.hpp"
#include "engines/gdalinfo_json.hpp"
#include "pmtiles/writer.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::string kReprojecting = "Reprojecting to Web Mercator";
const std::string kRendering = "Rendering tile pyramid";
const std::string kOverviews = "Building overviews";
const std::string kPacking = "Packing PMTiles";

std::string num(double v) { return engine_number(v); }
std::string num(long long v) { return engine_number(v); }
std::string arg(const fs::path& path) { return engine_path_arg(path.string()); }

Args creation(const std::string& name, const RasterTileOptions& tiles) { return mbtiles_creation(name, tiles); }

fs::path part_file(const fs::path& work, int zoom, std::size_t i) {
    char name[48];
    std::snprintf(name, sizeof name, "z%d_%03zu.mbtiles", zoom, i);
    return work / name;
}

// One part of the highest level: a window of the tile-aligned virtual raster,
// whose pixels are exactly those of its tiles, so the MBTiles writer copies
// them without resampling.
ParallelStep top_part(const fs::path& program, const std::string& name, const RasterTileOptions& tiles,
                      const fs::path& vrt, const TileRange& all, const TileRange& part,
                      const fs::path& out) {
    const long long size = tiles.tileSize;
    Args args = creation(name, tiles);
    args.insert(args.end(), {"-srcwin", num((part.x0 - all.x0) * size), num((part.y0 - all.y0) * size),
                             num(part.columns() * size), num(part.rows() * size), arg(vrt), arg(out)});
    return {program, std::move(args), static_cast<double>(part.count())};
}

// One part of an overview level, read from the highest level's tiles (the
// mosaic of its parts, whose origin is the corner of its first tile): each pixel the
// average of the 2^n x 2^n pixels under it, where only pixels with data count
// (GDAL weighs the colour bands by their alpha mask), or for categories the
// pixel at its corner.
ParallelStep overview_part(const fs::path& program, const std::string& name, const RasterTileOptions& tiles,
                           bool nearest, const fs::path& top, const TileRange& present,
                           const TileRange& part, const fs::path& out) {
    const long long step = 1LL << (present.zoom - part.zoom);
    const long long size = tiles.tileSize;
    const MercatorBox box = tile_box(part);
    Args args = creation(name, tiles);
    args.insert(args.end(),
                {"-r", nearest ? "nearest" : "average", "-srcwin", num((part.x0 * step - present.x0) * size),
                 num((part.y0 * step - present.y0) * size),
                 num(part.columns() * step * size), num(part.rows() * step * size),
                 "-outsize", num(part.columns() * size), num(part.rows() * size),
                 "-a_ullr", num(box.min_x), num(box.max_y), num(box.max_x), num(box.min_y),
                 arg(top), arg(out)});
    // Each level reads all of the highest level's tiles under it.
    return {program, std::move(args), static_cast<double>(part.count() * step * step)};
}

// GDAL's block cache defaults to 5 % of the machine's memory in every
// process; with one part per processor that is most of the memory for data
// each part reads once. The parts that run at once share a quarter of it
// instead, between 64 MB and 1 GB each (a 400 x 200 px world at z6: about
// 480 MB a part instead of 1.1 GB, in the same time).
long long part_cache_mb(int workers) {
    const long long pages = sysconf(_SC_PHYS_PAGES);
    const long long page_size = sysconf(_SC_PAGE_SIZE);
    const long long total_mb = pages > 0 && page_size > 0 ? pages / 1024 * page_size / 1024 : 4096;
    return std::clamp(total_mb / 4 / std::max(workers, 1), 64LL, 1024LL);
}

// Each part of a stage gets an equal share of the processors left over when
// there are fewer parts than workers, and its share of the block cache.
Envs part_env(const Envs& gdal_env, int workers, std::size_t parts) {
    Envs env = gdal_env;
    const int threads = std::max<int>(1, workers / std::max<std::size_t>(parts, 1));
    env.emplace_back("GDAL_NUM_THREADS", std::to_string(threads));
    env.emplace_back("GDAL_CACHEMAX", std::to_string(part_cache_mb(workers)));
    return env;
}

class RemovedAfterwards {
public:
    explicit RemovedAfterwards(fs::path dir) : dir_(std::move(dir)) {}
    ~RemovedAfterwards() { remove_all_quietly(dir_); }

private:
    fs::path dir_;
};

// The archive written from the tiles the parts gave, as the stage
// "Packing PMTiles" from 0.8 to the end.
StepResult pack_archive(EventSink& events, ConvertState& state, const std::string& id, pmtiles::Writer& writer,
                        const pmtiles::ArchiveInfo& info, const std::string& shown, const fs::path& target) {
    if (state.is_cancelled(id)) return std::unexpected("cancelled");
    constexpr double kStart = 0.8, kSpan = 0.2;
    emit(events, id, kPacking, kStart);
    double last = kStart;
    auto written = writer.finish(
        info, target,
        [&](double fraction) {
            const double at = kStart + kSpan * fraction;
            if (at <= last) return;
            last = at;
            emit(events, id, kPacking, at);
        },
        [&] { return state.is_cancelled(id); });
    if (written) return {};
    if (written.error() == "cancelled" || state.is_cancelled(id)) return std::unexpected("cancelled");
    if (written.error() == "there are no tiles to write") {
        return std::unexpected("the raster has no pixels with data to make tiles of.");
    }
    return std::unexpected("couldn't pack " + shown + ": " + written.error());
}

}  // namespace

StepResult run_raster_pyramid(const AppHandle& app, EventSink& events, ConvertState& state,
                              const std::string& id, const PyramidFiles& files,
                              const Envs& gdal_env, int workers, int parts,
                              const PyramidOptions& options) {
    if (workers <= 0) workers = available_cpus();
    if (parts <= 0) parts = 2 * workers;
    remove_all_quietly(files.work);
    std::error_code ec;
    fs::create_directories(files.work, ec);
    if (ec) {
        return std::unexpected("couldn't create the work folder “" + path_text(files.work) +
                               "”: " + ec.message());
    }
    RemovedAfterwards cleanup(files.work);
    const fs::path gdalwarp = gdal_bin(app, "gdalwarp");
    const fs::path translate = gdal_bin(app, "gdal_translate");

    // Where the raster lands on the web map grid, at its own resolution.
    const RasterTileOptions& tiles = options.tiles;
    if (const std::string fault = raster_tile_options_fault(tiles); !fault.empty()) {
        return std::unexpected(fault);
    }
    const fs::path plan_vrt = files.work / "plan.vrt";
    const StepContext context{events, state, id};
    if (auto r = run_step(context, gdalwarp, warp_to_vrt(files.input, plan_vrt, {}, options.source_crs, {}),
                          gdal_env, kReprojecting, {0.0, 0.2});
        !r) {
        return r;
    }
    auto plan = read_pyramid_plan(app, plan_vrt, gdal_env);
    if (!plan) return std::unexpected(plan.error());
    const MercatorGrid* grid = &plan->grid;
    // Categories and colour table entries are never blended, in the warp
    // as in the overviews.
    const bool nearest = plan->categorical || tiles.resampling == "nearest" || options.nearest_overviews;
    const WarpChoice warp = warp_choice(*plan, tiles);
    const ZoomSpan zooms = pyramid_zooms(in_tiles_of(*grid, tiles.tileSize), options.min_zoom, options.max_zoom);
    if (zooms.max < 0) {
        return std::unexpected("the raster's resolution fits no web map zoom level.");
    }
    const int max_zoom = zooms.max;
    const int min_zoom = zooms.min;
    const MercatorBox extent = grid_box(*grid);
    const int native = pyramid_zooms(*grid, std::nullopt, std::nullopt).max;
    if (auto refused = enlargement_refusal(extent, native, zooms)) return std::unexpected(*refused);
    const TileRange top = covering_tiles(extent, max_zoom);
    if (top.count() == 0) {
        return std::unexpected("the raster lies outside the web map's extent.");
    }

    std::string source = files.input;
    if (plan->colour_table) {
        const fs::path expanded = files.work / "colours.vrt";
        if (auto r = run_step(context, translate, {"-of", "VRT", "-expand", "rgba", files.input, arg(expanded)},
                              gdal_env, kReprojecting, {0.2, 0.0});
            !r) {
            return r;
        }
        source = arg(expanded);
    }

    // The same reprojection straight onto the pixels of the tiles that cover it.
    const fs::path top_vrt = files.work / "top.vrt";
    const Args top_grid = tile_grid_args(top, tiles.tileSize);
    if (auto r = run_step(context, gdalwarp, warp_to_vrt(source, top_vrt, top_grid, options.source_crs, warp),
                          gdal_env, kReprojecting, {0.2, 0.25});
        !r) {
        return r;
    }

    // Each part goes into the archive as soon as it is rendered; the highest
    // level's parts stay for the overviews, which read them as one mosaic.
    // GDAL's MBTiles writer tells a full disk as "Cannot create tiles table",
    // and the parts are gone before the failure is told: the room left is
    // looked at when a stage fails.
    pmtiles::Writer writer({files.work});
    const std::string shown = "\u201C" + path_text(files.input) + "\u201D";
    const FeedOptions feed{shown, tiles.lossless, [&] { return state.is_cancelled(id); }};
    std::vector<ParallelStep> top_steps;
    const std::vector<TileRange> top_parts = split_tiles(top, parts);
    std::vector<std::optional<TileRange>> held(top_parts.size());
    for (std::size_t i = 0; i < top_parts.size(); ++i) {
        const fs::path out = part_file(files.work, max_zoom, i);
        top_steps.push_back(top_part(translate, files.name, tiles, top_vrt, top, top_parts[i], out));
        top_steps.back().then = [&, i, out]() -> StepResult {
            auto fed = feed_part(out, max_zoom, writer, feed);
            if (!fed) return std::unexpected(fed.error());
            held[i] = *fed;
            return {};
        };
    }
    if (auto r = run_parallel_steps(events, state, id, top_steps,
                                    part_env(gdal_env, workers, top_steps.size()), kRendering,
                                    0.45, 0.23, workers);
        !r) {
        return failure_in_work(r.error(), files.work, "the tiles");
    }
    std::optional<TileRange> present;
    std::vector<MosaicPart> mosaic;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!held[i]) continue;
        present = present ? range_union(*present, *held[i]) : *held[i];
        mosaic.push_back({part_file(files.work, max_zoom, i), *held[i]});
    }
    if (!present) return std::unexpected("the raster has no pixels with data to make tiles of.");
    const fs::path top_tiles = files.work / "top_tiles.vrt";
    if (auto r = write_tile_mosaic(top_tiles, *present, tiles.tileSize, mosaic); !r) {
        return failure_in_work(r.error(), files.work, "the tiles");
    }
    // The archive's metadata is the first part's, as GDAL wrote it, with the
    // pyramid's own extent and levels.
    auto rows = part_metadata(part_file(files.work, max_zoom, 0), shown);
    if (!rows) return std::unexpected(rows.error());
    set_pyramid_rows(*rows, extent, min_zoom, max_zoom);
    if (tiles.lossless) (*rows)["format"] = "webp";
    emit(events, id, kRendering, 0.7);

    // Every overview level straight from the highest one; the levels cost
    // about the same each (all read every tile below them), so each gets an
    // equal share of the parts.
    std::vector<ParallelStep> overview_steps;
    const int levels = max_zoom - min_zoom;
    for (int zoom = max_zoom - 1; zoom >= min_zoom; --zoom) {
        const TileRange range = parent_tiles(*present, zoom);
        const std::vector<TileRange> pieces =
            split_tiles(range, std::max(1, (parts + levels - 1) / levels));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const fs::path out = part_file(files.work, zoom, i);
            overview_steps.push_back(
                overview_part(translate, files.name, tiles, nearest, top_tiles, *present, pieces[i], out));
            overview_steps.back().then = [&, zoom, out]() -> StepResult {
                auto fed = feed_part(out, zoom, writer, feed);
                remove_file_quietly(out);
                if (!fed) return std::unexpected(fed.error());
                return {};
            };
        }
    }
    if (!overview_steps.empty()) {
        if (auto r = run_parallel_steps(events, state, id, overview_steps,
                                        part_env(gdal_env, workers, overview_steps.size()),
                                        kOverviews, 0.7, 0.09, workers);
            !r) {
            return failure_in_work(r.error(), files.work, "the tiles");
        }
    } else {
        emit(events, id, kOverviews, 0.7);
    }
    for (const MosaicPart& part : mosaic) remove_file_quietly(part.file);
    emit(events, id, kOverviews, 0.8);

    return pack_archive(events, state, id, writer, archive_info(*rows, std::nullopt), shown, files.target);
}

}  // namespace orvane
