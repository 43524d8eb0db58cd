#include "app/commands.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

#include "app/records.hpp"
#include "base/path_text.hpp"
#include "convert/convert_file.hpp"
#include "convert/output_names.hpp"
#include "convert/failure_report.hpp"
#include "inspect/inspect_path.hpp"
#include "inspect/prj_crs.hpp"

namespace orvane {

ConversionThreads::~ConversionThreads() {
    std::list<Worker> workers;
    {
        std::lock_guard guard(lock_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
}

void ConversionThreads::join_finished() {
    std::lock_guard guard(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void ConversionThreads::start(std::function<void()> work) {
    join_finished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), finished] {
        work();
        finished->store(true);
    });
    std::lock_guard guard(lock_);
    workers_.push_back(Worker{std::move(thread), std::move(finished)});
}

CommandResult output_path_command(const nlohmann::ordered_json& args) {
    auto request = decode_convert_request(args, "output_path");
    if (!request) return std::unexpected(request.error());
    const std::filesystem::path output = output_path(*request);
    std::error_code error;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(output, error));
    return nlohmann::ordered_json{{"outputPath", path_text(output)}, {"exists", exists}};
}

CommandResult inspect_path_command(const AppHandle& app, const nlohmann::ordered_json& args) {
    auto path = decode_string_arg(args, "inspect_path", "path");
    if (!path) return std::unexpected(path.error());
    auto crs = decode_crs_arg(args, "inspect_path", "assignCrs");
    if (!crs) return std::unexpected(crs.error());
    auto result = inspect_path(app, *path, *crs);
    if (!result) return std::unexpected(result.error());
    return to_json(*result);
}

CommandResult prj_crs_command(const AppHandle& app, const nlohmann::ordered_json& args) {
    auto path = decode_string_arg(args, "prj_crs", "path");
    if (!path) return std::unexpected(path.error());
    auto crs = prj_crs(app, *path, kEnterOnTheCard);
    if (!crs) return std::unexpected(crs.error());
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["crs"] = *crs;
    return reply;
}

nlohmann::ordered_json to_json(const TileSample& sample) {
    const RasterTileOptions& tiles = sample.encoded;
    nlohmann::ordered_json encoded{{"format", tiles.format}, {"quality", nullptr}, {"tileSize", tiles.tileSize},
                                   {"lossless", tiles.lossless}};
    if (tiles.quality) encoded["quality"] = *tiles.quality;
    return {{"zoom", sample.zoom},
            {"tiles", sample.tiles},
            {"sampled", sample.sampled},
            {"filled", sample.filled},
            {"meanTileBytes", sample.mean_tile_bytes},
            {"encoded", std::move(encoded)},
            {"width", sample.width},
            {"height", sample.height},
            {"windowPixels", sample.window_pixels},
            {"windowBytes", sample.window_bytes},
            {"overviewPixels", sample.overview_pixels},
            {"overviewBytes", sample.overview_bytes}};
}

CommandResult sample_tiles_command(const AppHandle& app, const nlohmann::ordered_json& args) {
    auto request = decode_convert_request(args, "sample_tiles");
    if (!request) return std::unexpected(request.error());
    if (request->kind != "geotiff" && request->kind != "cog") {
        return std::unexpected(invalid_args("req", "sample_tiles") + "tiles are sampled from a raster, not from `" +
                               request->kind + "`");
    }
    auto sample = sample_tiles(app, {request->inputPath, request->assignCrs, request->rasterTiles});
    if (!sample) {
        return std::unexpected("couldn't sample the tiles of \u201C" + path_text(request->inputPath) +
                               "\u201D: " + sample.error());
    }
    return to_json(*sample);
}

CommandResult cancel_file_command(ConvertState& state, const nlohmann::ordered_json& args) {
    auto id = decode_string_arg(args, "cancel_file", "id");
    if (!id) return std::unexpected(id.error());
    cancel_file(state, *id);
    return nlohmann::ordered_json(nullptr);
}

void convert_file_command(const AppHandle& app, EventSink& events, ConvertState& state,
                          ConversionThreads& threads, const nlohmann::ordered_json& args,
                          Reply reply) {
    auto request = decode_convert_request(args, "convert_file");
    if (!request) {
        reply(std::unexpected(request.error()));
        return;
    }
    // "Try again" reuses the job's id: a cancellation left from its last run is
    // cleared here, on the caller's thread, so that a cancel sent while the
    // new thread starts is not lost.
    state.clear_cancelled(request->id);
    auto answer_to = std::make_shared<Reply>(std::move(reply));
    auto work = [app, &events, &state, request = std::move(*request), answer_to] {
        CommandResult answer;
        try {
            auto result = convert_file(app, events, state, request);
            if (result) {
                answer = to_json(*result);
            } else {
                answer = std::unexpected(failure_text(conversion_failure(request, result.error())));
            }
        } catch (const std::exception& e) {
            answer = std::unexpected(std::string("conversion failed: ") + e.what());
        }
        (*answer_to)(std::move(answer));
    };
    try {
        threads.start(std::move(work));
    } catch (const std::system_error& e) {
        (*answer_to)(std::unexpected(std::string("couldn't start the conversion: ") + e.what()));
    }
}

}  // namespace orvane
