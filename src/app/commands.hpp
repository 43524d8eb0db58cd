#pragma once
// The command table shared by the window and the command-line tool: each
// command takes its invoke arguments as JSON and answers JSON or one error
// text. Nothing here knows about the window toolkit.
//
//   inspect_path {"path": string}         -> InspectResult     (synchronous)
//   cancel_file  {"id": string}           -> null              (synchronous)
//   convert_file {"req": ConvertRequest}  -> ConvertResult     (on a thread of its own)
//   sample_tiles {"req": ConvertRequest}  -> TileSample        (a moment of engine work)
//
// Synchronous commands run on the caller's thread. Malformed arguments are
// answered with the decoder's message and no work starts.

#include <atomic>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "convert/tile_sample.hpp"
#include "engines/convert_state.hpp"

namespace orvane {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using Reply = std::function<void(CommandResult)>;

// Owns the conversion threads. Finished threads are joined when the next one
// starts; the destructor joins every thread still running, so a conversion
// never outlives the objects it was handed. Declare it after the ConvertState
// and the event sink it serves (so it is destroyed first). A process that must
// not wait for running conversions ends without running destructors (_Exit).
class ConversionThreads {
public:
    ConversionThreads() = default;
    ConversionThreads(const ConversionThreads&) = delete;
    ConversionThreads& operator=(const ConversionThreads&) = delete;
    ~ConversionThreads();

    void start(std::function<void()> work);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void join_finished();

    std::mutex lock_;
    std::list<Worker> workers_;
};

CommandResult inspect_path_command(const AppHandle& app, const nlohmann::ordered_json& args);

// The coordinate system of the .prj at `path`: {"crs": "EPSG:n"}, or the
// sentence of prj_crs (prj_crs.hpp).
CommandResult prj_crs_command(const AppHandle& app, const nlohmann::ordered_json& args);

// Where `req` (as convert_file takes it) would write its output, and whether
// a file is there already: {"outputPath", "exists"}.
CommandResult output_path_command(const nlohmann::ordered_json& args);

// A few of the raster's tiles rendered as `req` would make them, and a small
// window of it written as a COG, for the card's size estimate:
// {"zoom", "tiles", "sampled", "filled", "meanTileBytes", "encoded": {format,
// quality, tileSize, lossless}, "width", "height", "windowPixels",
// "windowBytes", "overviewPixels", "overviewBytes"}.
// Only for a raster's request; run off the window's thread.
CommandResult sample_tiles_command(const AppHandle& app, const nlohmann::ordered_json& args);

nlohmann::ordered_json to_json(const TileSample& sample);

CommandResult cancel_file_command(ConvertState& state, const nlohmann::ordered_json& args);

// Decodes `req` first: a malformed request is answered at once, on the
// caller's thread, and nothing runs. Otherwise a cancellation left from an
// earlier run of the id is cleared, still on the caller's thread (a cancel
// sent after this call returns is kept), and the conversion runs on a new
// thread owned by `threads`, and `reply` is called from that thread when the
// conversion has ended; a caller that needs the answer on its own thread must
// pass it over itself. `events` and `state` must outlive `threads`. A failed
// conversion answers failure_text: its sentence, then the engine's text.
void convert_file_command(const AppHandle& app, EventSink& events, ConvertState& state,
                          ConversionThreads& threads, const nlohmann::ordered_json& args,
                          Reply reply);

}  // namespace orvane
