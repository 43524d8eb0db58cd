#include "convert/convert_file.hpp"

#include <system_error>

#include "app/progress.hpp"
#include "convert/output_names.hpp"
#include "convert/pipeline.hpp"
#include "convert/remove_quietly.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> move_into_place(const OutputNames& names) {
    std::error_code ec;
    fs::rename(names.staging, names.output, ec);
    if (!ec) return {};
    return std::unexpected("couldn't save the output: " + names.output_text + ": " + ec.message());
}

std::uint64_t size_or_zero(const fs::path& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

std::expected<ConvertResult, std::string> convert_file(const AppHandle& app, EventSink& window,
                                                       ConvertState& state,
                                                       const ConvertRequest& request) {
    const OutputNames names = output_names(request);
    const Envs envs = gdal_envs(app);
    state.clear_cancelled(request.id);
    // A staging file left by an interrupted run must not be taken for output.
    remove_file_quietly(names.staging);

    StepResult result = run_pipeline(app, window, state, request, names, envs);
    remove_file_quietly(names.temp_raster);
    remove_file_quietly(names.temp_mbtiles);
    remove_all_quietly(names.temp_parts);
    if (result) result = move_into_place(names);

    if (!result) {
        remove_file_quietly(names.staging);
        state.clear_cancelled(request.id);
        return std::unexpected(result.error());
    }
    const std::uint64_t bytes = size_or_zero(names.output);
    emit(window, request.id, "Done", 1.0);
    return ConvertResult{names.output_text, bytes};
}

}  // namespace orvane
