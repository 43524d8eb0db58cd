#include "convert/pipeline.hpp"

#include <nlohmann/json.hpp>

#include "base/progress.hpp"
#include "base/tile_grid.hpp"
#include "convert/chains.hpp"
#include "convert/in_process_stages.hpp"
#include "convert/pack_stage.hpp"
#include "convert/tpk_to_pmtiles.hpp"
#include "convert/pmtiles_centre.hpp"
#include "convert/pmtiles_name.hpp"
#include "convert/raster_mosaic.hpp"
#include "convert/raster_pyramid.hpp"
#include "convert/tile_signature.hpp"
#include "convert/vector_chain.hpp"
#include "convert/zoom_levels.hpp"
#include "engines/gdalinfo_json.hpp"
#include "inspect/raster_nodata.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace orvane {

namespace {

std::filesystem::path engine_program(const AppHandle& app, Engine engine) {
    switch (engine) {
        case Engine::gdal_translate: return gdal_bin(app, "gdal_translate");
        case Engine::gdalwarp: return gdal_bin(app, "gdalwarp");
        case Engine::gdaladdo: return gdal_bin(app, "gdaladdo");
        case Engine::pmtiles: return pmtiles_bin(app);
    }
    return {};
}

StagePaths stage_paths(const ConvertRequest& request, const OutputNames& names) {
    return {
        engine_path_arg(request.inputPath),
        engine_path_arg(names.temp_raster.string()),
        engine_path_arg(names.temp_mbtiles.string()),
        engine_path_arg(names.staging.string()),
        names.work.string(),
        names.stem,
        request.assignCrs.value_or(""),
    };
}

StepResult run_engine_stages(const AppHandle& app, EventSink& events, ConvertState& state,
                             const std::string& id, const std::vector<EngineStage>& stages,
                             const Envs& gdal_env) {
    static const Envs kNoEnv;
    const StepContext context{events, state, id};
    for (const EngineStage& s : stages) {
        if (s.engine == Engine::pmtiles) {
            StepResult step =
                run_pmtiles_step(context, engine_program(app, s.engine), s.args, s.stage, {s.start, s.span});
            if (!step) return step;
            continue;
        }
        Envs envs = uses_gdal_env(s.engine) ? gdal_env : kNoEnv;
        envs.insert(envs.end(), s.extra_env.begin(), s.extra_env.end());
        StepResult step =
            run_step(context, engine_program(app, s.engine), s.args, envs, s.stage, {s.start, s.span});
        if (!step) return step;
    }
    return {};
}

bool has_zoom_range(const ConvertRequest& request) {
    return request.minZoom.has_value() || request.maxZoom.has_value();
}

// The levels of the request's range that `mbtiles` holds, when the range
// leaves any of its levels out; nothing when it keeps them all.
std::expected<std::optional<ZoomSpan>, std::string> narrowing(const ConvertRequest& request,
                                                              const std::filesystem::path& mbtiles) {
    if (!has_zoom_range(request)) return std::nullopt;
    auto levels = mbtiles_zoom_levels(mbtiles);
    if (!levels) return std::unexpected(levels.error());
    auto keep = kept_levels(*levels, request.minZoom, request.maxZoom);
    if (!keep) return std::unexpected(keep.error());
    if (keep->min == levels->min && keep->max == levels->max) return std::nullopt;
    return keep;
}

// Packs `mbtiles` into the staging output, only the levels of the request's
// range.
StepResult pack_to_request(EventSink& events, ConvertState& state, const ConvertRequest& request,
                           const OutputNames& names, const std::filesystem::path& mbtiles, const PackStage& stage) {
    auto keep = narrowing(request, mbtiles);
    if (!keep) return std::unexpected(keep.error());
    return pack_pmtiles_stage(events, state, request.id, mbtiles, path_text(request.inputPath), names.staging,
                              names.work, *keep, stage);
}

CancelTest cancel_test(ConvertState& state, const std::string& id) {
    return [&state, id] { return state.is_cancelled(id); };
}

// A .tpk or .tpkx: its tiles read in-process straight into the archive,
// only the levels of the request's range. The reader's sentence goes to
// `note`.
StepResult run_tile_package_chain(EventSink& events, ConvertState& state, const ConvertRequest& request,
                                  const OutputNames& names, std::string& note) {
    const std::string reading =
        request.kind == "tpkx" ? "Reading Esri tiles (.tpkx)" : "Reading Esri tiles (.tpk)";
    const std::string packing = "Packing PMTiles";
    emit(events, request.id, reading, 0.0);
    double last = 0.0;
    auto at = [&](const std::string& stage, double fraction) {
        if (fraction <= last) return;
        last = fraction;
        emit(events, request.id, stage, fraction);
    };
    bool packing_announced = false;
    const TpkPacking steps{
        request.minZoom, request.maxZoom, [&](double f) { at(reading, 0.7 * f); },
        [&](double f) {
            if (!packing_announced) {
                packing_announced = true;
                emit(events, request.id, packing, 0.7);
            }
            at(packing, 0.7 + 0.3 * f);
        },
        cancel_test(state, request.id)};
    auto read = tpk_to_pmtiles(request.inputPath, names.staging, names.work, steps);
    if (!read) return std::unexpected(read.error());
    note = *read;
    return {};
}

// A .tpk or .tpkx copied into an MBTiles database in the work folder, only
// the levels of the request's range; its reading stage is the whole of the
// progress.
StepResult run_package_to_mbtiles(EventSink& events, ConvertState& state, const ConvertRequest& request,
                                  const OutputNames& names, std::string& note) {
    const std::string reading =
        request.kind == "tpkx" ? "Reading Esri tiles (.tpkx)" : "Reading Esri tiles (.tpk)";
    emit(events, request.id, reading, 0.0);
    double last = 0.0;
    // The writer reports 0.7 of its progress for the bundles read; the rest
    // of the work is the metadata and the commit.
    auto progress = [&](double f) {
        const double fraction = f / 0.7;
        if (fraction <= last) return;
        last = fraction;
        emit(events, request.id, reading, fraction);
    };
    std::optional<ZoomSpan> keep;
    if (has_zoom_range(request)) {
        auto package = tile_packages::load_package(request.inputPath);
        if (!package) return std::unexpected(package.error());
        auto narrowed = package_narrowing(*package, request.minZoom, request.maxZoom);
        if (!narrowed) return std::unexpected(narrowed.error());
        keep = *narrowed;
    }
    auto read =
        tile_packages::to_mbtiles(request.inputPath, names.staging, progress, cancel_test(state, request.id), keep);
    if (!read) return std::unexpected(read.error());
    note = tile_packages::read_note(*read);
    return {};
}

StepResult run_tileset_chain(EventSink& events, ConvertState& state, const ConvertRequest& request,
                             const OutputNames& names) {
    auto report = [&](const std::string& stage, double fraction) {
        emit(events, request.id, stage, fraction);
    };
    return pack_tileset_stage(request.inputPath, names.output_text, names.staging, names.output, report,
                              cancel_test(state, request.id));
}

StepResult run_point_cloud_chain(const AppHandle& app, EventSink& events, ConvertState& state,
                                 const ConvertRequest& request, const OutputNames& names) {
    // The work folder is fresh, and goes with the conversion's own.
    return point_cloud_stage(app, events, state, request, names.output_text, names.staging,
                             names.point_cloud_work);
}

// An MBTiles file without a "format" row: its tiles say what they are (the
// archive's header is given that type), and tiles of no known kind or of
// several kinds are refused.
StepResult run_repack_chain(EventSink& events, ConvertState& state, const ConvertRequest& request,
                            const OutputNames& names) {
    auto undeclared = undeclared_tile_kind(request.inputPath);
    if (!undeclared) return std::unexpected(undeclared.error());
    // Without a name row the archive is named after the input, as a raster's is.
    const bool unnamed = mbtiles_lacks_name(request.inputPath);
    StepResult packed =
        pack_to_request(events, state, request, names, request.inputPath, {"Repacking to PMTiles", 0.0, 1.0});
    if (!packed || !unnamed) return packed;
    return name_pmtiles_archive(names.staging, names.stem);
}

// Whether the raster has a nodata value, and the one a data raster without
// one is given (its minimum is computed when the reply lacks it); a raster
// gdalinfo cannot read is left for the warp to report.
RasterTraits raster_traits(const AppHandle& app, const std::string& input, const Envs& gdal_env) {
    auto described = gdalinfo_json(app, input, gdal_env);
    if (!described) return {};
    try {
        if (declares_nodata(*described)) return {true};
        ReprojectionNodata choice = reprojection_nodata(*described);
        if (!choice.known_minimum) {
            auto measured = gdalinfo_json(app, input, gdal_env, {"-mm"});
            if (!measured) return {};
            choice = reprojection_nodata(*measured);
        }
        return {false, choice.value};
    } catch (const nlohmann::json::exception&) {
    }
    return {};
}

// The zoom level whose map tiles a web-aligned COG's tiles are.
std::string aligned_level_note(const AppHandle& app, const std::string& cog, const Envs& gdal_env) {
    auto described = gdalinfo_json(app, cog, gdal_env);
    if (!described) return {};
    try {
        const double resolution = described->at("geoTransform").at(1).get<double>();
        const int zoom = nearest_zoom(resolution);
        if (zoom >= 0) return "Aligned to map tiles at zoom " + std::to_string(zoom) + ".";
    } catch (const nlohmann::json::exception&) {
    }
    return {};
}

std::string given_nodata_note(const RasterTraits& traits) {
    if (!traits.given_nodata) return {};
    const std::string value = *traits.given_nodata == "nan" ? "NaN" : *traits.given_nodata;
    return "The area outside the data holds the nodata value " + value + ".";
}

StepResult run_raster_to_pmtiles(const AppHandle& app, EventSink& events, ConvertState& state,
                                 const ConvertRequest& request, const OutputNames& names,
                                 const Envs& gdal_env) {
    const StagePaths paths = stage_paths(request, names);
    PyramidFiles files{paths.input, names.stem, names.temp_parts, paths.target};
    const PyramidOptions options{request.minZoom, request.maxZoom, request.assignCrs, request.rasterTiles};
    return run_raster_pyramid(app, events, state, request.id, files, gdal_env, 0, 0, options);
}

// Progress of a chain squeezed into the part of the bar after the mosaic
// was built.
class LaterPart : public EventSink {
public:
    LaterPart(EventSink& events, double start) : events_(events), start_(start) {}
    void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept override {
        nlohmann::ordered_json moved = payload;
        if (auto it = moved.find("fraction"); it != moved.end() && it->is_number()) {
            *it = start_ + (1.0 - start_) * it->get<double>();
        }
        events_.deliver(event, moved);
    }

private:
    EventSink& events_;
    double start_;
};

// The mosaic's part of the progress: gdalinfo on every member, a warp of
// each in another coordinate system.
constexpr double kMosaicShare = 0.05;

// The members as one virtual raster, converted by the chain of a single
// raster; the note says how many were merged.
StepResult run_merge(const AppHandle& app, EventSink& events, ConvertState& state, const ConvertRequest& request,
                     const OutputNames& names, const Envs& gdal_env, std::string* note) {
    const MergeRequest& merge = *request.merge;
    auto mosaic = build_mosaic(app, {events, state, request.id}, merge.members, names.work, gdal_env,
                               {0.0, kMosaicShare});
    if (!mosaic) return std::unexpected(mosaic.error());
    ConvertRequest single = request;
    single.merge.reset();
    single.inputPath = *mosaic;
    single.kind = "geotiff";
    // The mosaic has the members' coordinate system.
    single.assignCrs.reset();
    LaterPart later(events, kMosaicShare);
    std::string chain_note;
    StepResult result = run_pipeline(app, later, state, single, names, gdal_env, &chain_note);
    if (result && note != nullptr) {
        *note = std::to_string(merge.members.size()) + " rasters merged into one." +
                (chain_note.empty() ? "" : " " + chain_note);
    }
    return result;
}

}  // namespace

StepResult run_pipeline(const AppHandle& app, EventSink& events, ConvertState& state,
                        const ConvertRequest& request, const OutputNames& names,
                        const Envs& gdal_env, std::string* note) {
    std::string ignored_note;
    std::optional<Chain> chain = choose_chain(request);
    if (!chain) return std::unexpected(unsupported_conversion(request));
    if (request.merge) return run_merge(app, events, state, request, names, gdal_env, note);

    const std::vector<EngineStage> stages = engine_stages(*chain, stage_paths(request, names));
    StepResult result;
    switch (*chain) {
        case Chain::repack:
            result = run_repack_chain(events, state, request, names);
            break;
        case Chain::raster_to_pmtiles:
            result = run_raster_to_pmtiles(app, events, state, request, names, gdal_env);
            break;
        case Chain::reprojected_cog: {
            const StagePaths paths = stage_paths(request, names);
            const RasterTraits traits = raster_traits(app, paths.input, gdal_env);
            StepResult warped = run_engine_stages(
                app, events, state, request.id,
                request.webAligned ? web_aligned_cog_stages(paths, traits) : reprojected_cog_stages(paths, traits),
                gdal_env);
            if (!warped || note == nullptr) return warped;
            *note = given_nodata_note(traits);
            if (request.webAligned) {
                const std::string level = aligned_level_note(app, names.staging.string(), gdal_env);
                *note = note->empty() ? level : level + " " + *note;
            }
            return warped;
        }
        case Chain::tpkx:
        case Chain::tpk:
            result = run_tile_package_chain(events, state, request, names,
                                            note != nullptr ? *note : ignored_note);
            break;
        case Chain::package_to_mbtiles:
            return run_package_to_mbtiles(events, state, request, names, note != nullptr ? *note : ignored_note);
        case Chain::tileset_packing:
            return run_tileset_chain(events, state, request, names);
        case Chain::vector:
            result = run_vector_chain(app, events, state, request, names, gdal_env,
                                      note != nullptr ? *note : ignored_note);
            break;
        case Chain::point_cloud:
            return run_point_cloud_chain(app, events, state, request, names);
        default:
            result = run_engine_stages(app, events, state, request.id, stages, gdal_env);
            break;
    }
    if (result && ends_in_pmtiles(*chain)) return keep_pmtiles_centre_in_bounds(names.staging);
    return result;
}

}  // namespace orvane
