#include "convert/pipeline.hpp"

#include "app/progress.hpp"
#include "convert/chains.hpp"
#include "convert/in_process_stages.hpp"
#include "convert/pmtiles_centre.hpp"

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
    };
}

StepResult run_engine_stages(const AppHandle& app, EventSink& window, ConvertState& state,
                             const std::string& id, const std::vector<EngineStage>& stages,
                             const Envs& gdal_env) {
    static const Envs kNoEnv;
    for (const EngineStage& s : stages) {
        const Envs& envs = uses_gdal_env(s.engine) ? gdal_env : kNoEnv;
        StepResult step = run_step(window, state, id, engine_program(app, s.engine), s.start,
                                   s.span, s.args, envs, s.stage);
        if (!step) return step;
    }
    return {};
}

CancelTest cancel_test(ConvertState& state, const std::string& id) {
    return [&state, id] { return state.is_cancelled(id); };
}

StepResult run_tpk_chain(const AppHandle& app, EventSink& window, ConvertState& state,
                         const ConvertRequest& request, const OutputNames& names,
                         const std::vector<EngineStage>& packing, const Envs& gdal_env) {
    const std::string stage = "Reading Esri tiles (.tpk)";
    emit(window, request.id, stage, 0.0);
    auto progress = [&](double fraction) { emit(window, request.id, stage, fraction); };
    StageResult read = tpk_to_mbtiles_stage(request.inputPath, names.temp_mbtiles, progress,
                                            cancel_test(state, request.id));
    if (!read) return std::unexpected(read.error());
    return run_engine_stages(app, window, state, request.id, packing, gdal_env);
}

StepResult run_tileset_chain(EventSink& window, ConvertState& state, const ConvertRequest& request,
                             const OutputNames& names) {
    auto report = [&](const std::string& stage, double fraction) {
        emit(window, request.id, stage, fraction);
    };
    return pack_tileset_stage(request.inputPath, names.output_text, names.staging, names.output, report,
                              cancel_test(state, request.id));
}

StepResult run_point_cloud_chain(const AppHandle& app, EventSink& window, ConvertState& state,
                                 const ConvertRequest& request, const OutputNames& names) {
    // The work folder is fresh, and goes with the conversion's own.
    return point_cloud_stage(app, window, state, request, names.output_text, names.staging,
                             names.point_cloud_work);
}

}  // namespace

StepResult run_pipeline(const AppHandle& app, EventSink& window, ConvertState& state,
                        const ConvertRequest& request, const OutputNames& names,
                        const Envs& gdal_env) {
    std::optional<Chain> chain = choose_chain(request);
    if (!chain) return std::unexpected(unsupported_conversion(request));

    const std::vector<EngineStage> stages = engine_stages(*chain, stage_paths(request, names));
    StepResult result;
    switch (*chain) {
        case Chain::tpk:
            result = run_tpk_chain(app, window, state, request, names, stages, gdal_env);
            break;
        case Chain::tileset_packing:
            return run_tileset_chain(window, state, request, names);
        case Chain::point_cloud:
            return run_point_cloud_chain(app, window, state, request, names);
        default:
            result = run_engine_stages(app, window, state, request.id, stages, gdal_env);
            break;
    }
    if (result && ends_in_pmtiles(*chain)) return keep_pmtiles_centre_in_bounds(names.staging);
    return result;
}

}  // namespace orvane
