// orvane-tiles: the application's inspection and conversion without its
// window, on the same core and the same installed engines.

#include <unistd.h>

#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include "app/commands.hpp"
#include "app/records.hpp"
#include "base/app_handle.hpp"
#include "base/text_trim.hpp"
#include "cli/batch_plan.hpp"
#include "cli/batch_runner.hpp"
#include "cli/batch_view.hpp"
#include "cli/diagnostics.hpp"
#include "cli/engine_versions.hpp"
#include "cli/inspect_summary.hpp"
#include "cli/options.hpp"
#include "cli/request_text.hpp"
#include "cli/signal_cancel.hpp"
#include "cli/stdout_events.hpp"
#include "cli/usage.hpp"
#include "engines/engine_groups.hpp"
#include "base/final_component.hpp"
#include "inspect/inspect_path.hpp"
#include "inspect/prj_crs.hpp"
#include "inspect/raster_sides.hpp"
#include "vector/shapefile_parts.hpp"

namespace orvane::cli {

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kCancelled = 130;

int usage_error(const std::string& message) {
    tell(message);
    std::cerr << kSynopsis;
    return kUsage;
}

int print_error(const std::string& message, int status) {
    tell(message);
    return status;
}

// The tool's version, then each engine's, one a line.
int print_versions() {
    std::cout << kProgramName << ' ' << ORVANE_VERSION << '\n' << std::flush;
    int status = 0;
    for (const EngineVersion& engine : engine_versions(AppHandle())) {
        if (engine.version.empty()) {
            std::cout << engine.engine << " (unknown)\n" << std::flush;
            tell(engine.engine + " " + engine.problem);
            status = kFailed;
        } else {
            std::cout << engine.engine << ' ' << engine.version << '\n' << std::flush;
        }
    }
    return status;
}

// The JSON line of one inspected path: its path first, then the result, or
// the reason it could not be inspected.
nlohmann::ordered_json inspect_line(const std::string& path,
                                    const std::expected<InspectResult, std::string>& result) {
    nlohmann::ordered_json line{{"inputPath", path}};
    if (!result) {
        line["error"] = std::string(trim_whitespace(result.error()));
        return line;
    }
    const nlohmann::ordered_json fields = to_json(*result);
    for (const auto& [key, value] : fields.items()) line[key] = value;
    return line;
}

int inspect(const InspectCommand& command) {
    const bool readable = !command.json && ::isatty(STDOUT_FILENO);
    StdoutEvents out;
    // The tool ends after these inspections, so a signal ends every engine
    // for good, including one that is just starting.
    SignalCancel on_signal(kill_all_engines);
    int status = 0;
    bool first = true;
    // A Shapefile's companions given with it (`inspect roads.*`) are described
    // with it, and a raster's .prj and .tfw with the raster.
    const RasterSideFiles sides = without_raster_sides(without_shapefile_parts(command.paths));
    for (const std::string& path : sides.paths) {
        auto result = inspect_path(AppHandle(), path);
        if (const auto prj = sides.prj.find(path); prj != sides.prj.end() && result && result->validation.code == "no_crs") {
            if (auto crs = prj_crs(AppHandle(), prj->second, "pass --crs with its EPSG code")) result = inspect_path(AppHandle(), path, *crs);
            else tell(path + ": note: " + crs.error());
        }
        if (const auto apart = sides.apart_world_files.find(path); apart != sides.apart_world_files.end()) {
            for (const std::string& world_file : apart->second) {
                tell(path + ": note: \u201c" + file_name(world_file) + "\u201d is not used: keep it beside \u201c" +
                     file_name(path) + "\u201d, with the same name.");
            }
        }
        if (on_signal.signalled()) return print_error("cancelled", kCancelled);
        if (!result) {
            tell(path + ": " + result.error());
            status = kFailed;
        }
        if (!readable) {
            nlohmann::ordered_json line = inspect_line(path, result);
            if (command.sample && result && (result->kind == "geotiff" || result->kind == "cog")) {
                auto sample = sample_tiles(AppHandle(), {path, std::nullopt, RasterTileOptions{}});
                if (sample) line["tileSample"] = to_json(*sample);
                else line["tileSample"] = nullptr;
            }
            out.print_line(line);
        } else if (result) {
            std::optional<RasterFacts> facts;
            if (has_raster_facts(result->kind)) {
                if (auto read = read_raster_facts(AppHandle(), path)) facts = *read;
            }
            std::cout << (first ? "" : "\n") << inspect_summary(path, *result, facts) << std::flush;
            first = false;
        }
    }
    return status;
}

// The conversion's events on standard output, each first renewing a
// cancellation that a signal asked for.
class ConvertEvents : public EventSink {
public:
    ConvertEvents(StdoutEvents& out, SignalCancel& signals) : out_(out), signals_(signals) {}
    void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept override {
        signals_.renew();
        out_.deliver(event, payload);
    }

private:
    StdoutEvents& out_;
    SignalCancel& signals_;
};

int convert_request(const RequestCommand& command) {
    auto decoded = read_request(command.request);
    if (!decoded) return print_error(decoded.error(), kUsage);
    const ConvertRequest* request = &decoded->request;
    const nlohmann::ordered_json* args = &decoded->args;

    ConvertState state;
    StdoutEvents out;
    SignalCancel on_signal([&state, &id = request->id] { cancel_file(state, id); });
    ConvertEvents events(out, on_signal);
    std::promise<CommandResult> answer;
    {
        ConversionThreads threads;
        convert_file_command(AppHandle(), events, state, threads, *args,
                             [&answer](CommandResult result) { answer.set_value(std::move(result)); });
    }
    CommandResult result = answer.get_future().get();
    if (result) {
        out.print_line(*result);
        return 0;
    }
    // After a signal the answer is a cancellation, whatever failure the
    // interrupted work reported.
    if (on_signal.signalled() || result.error() == "cancelled") {
        return print_error("cancelled", kCancelled);
    }
    // The sentence; the engine's text behind it is the reply's next line.
    return print_error(failure_of_text(result.error()).message, kFailed);
}

// The folder --out names, with its parents, made before anything else.
std::expected<void, std::string> make_out_folder(const BatchCommand& command) {
    if (!command.out) return {};
    std::error_code ec;
    const std::filesystem::path out(*command.out);
    std::filesystem::create_directories(out, ec);
    if (!ec && !std::filesystem::is_directory(out, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        return std::unexpected("couldn't create the output folder \u201c" + *command.out + "\u201d: " +
                               ec.message());
    }
    return {};
}

Detail detail_of(const BatchCommand& command) {
    return command.quiet ? Detail::quiet : command.verbose ? Detail::verbose : Detail::normal;
}

int convert_batch(const BatchCommand& command) {
    if (auto made = make_out_folder(command); !made) return print_error(made.error(), kFailed);
    ConvertState state;
    // Before any thread starts. A signal ends the batch: the running jobs are
    // cancelled and every engine ends for good, the inspections that plan
    // the batch included.
    SignalCancel on_signal(state, kill_all_engines);
    const AppHandle app;
    const std::vector<PlannedInput> plan = plan_batch(app, command, [&] { return on_signal.signalled(); });
    const Detail detail = detail_of(command);
    const auto view = make_view(choose_view_mode(command.json, detail), detail);
    const std::vector<JobOutcome> outcomes = run_batch(app, plan, command.jobs, *view, state, on_signal);
    if (on_signal.signalled()) return kCancelled;
    for (const JobOutcome& outcome : outcomes) {
        if (outcome.status == JobStatus::failed || outcome.status == JobStatus::cancelled) {
            return kFailed;
        }
    }
    return 0;
}

struct Dispatch {
    int operator()(const HelpCommand& c) const {
        std::cout << help_text(c.topic);
        return 0;
    }
    int operator()(const VersionCommand&) const { return print_versions(); }
    int operator()(const InspectCommand& c) const { return inspect(c); }
    int operator()(const RequestCommand& c) const { return convert_request(c); }
    int operator()(const BatchCommand& c) const { return convert_batch(c); }
};

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto command = parse_command_line(args);
    if (!command) return usage_error(command.error());
    return std::visit(Dispatch{}, *command);
}

}  // namespace

}  // namespace orvane::cli

int main(int argc, char** argv) {
    try {
        return orvane::cli::run(argc, argv);
    } catch (const std::exception& e) {
        orvane::cli::tell(e.what());
        return 1;
    }
}
