// orvane-tiles: the application's inspection and conversion without its
// window, on the same core and the same installed engines.

#include <unistd.h>

#include <future>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.hpp"
#include "app/records.hpp"
#include "base/app_handle.hpp"
#include "cli/batch_plan.hpp"
#include "cli/batch_runner.hpp"
#include "cli/batch_view.hpp"
#include "cli/inspect_summary.hpp"
#include "cli/options.hpp"
#include "cli/signal_cancel.hpp"
#include "cli/stdout_events.hpp"
#include "cli/usage.hpp"
#include "engines/engine_groups.hpp"
#include "inspect/inspect_path.hpp"

namespace orvane::cli {

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kCancelled = 130;

int usage_error(const std::string& message) {
    std::cerr << "orvane-tiles: " << message << "\n" << kSynopsis;
    return kUsage;
}

int print_error(const std::string& message, int status) {
    std::cerr << message << '\n';
    return status;
}

int inspect(const InspectCommand& command) {
    const bool readable = !command.json && ::isatty(STDOUT_FILENO);
    StdoutEvents out;
    // The tool ends after these inspections, so a signal ends every engine
    // for good, including one that is just starting.
    SignalCancel on_signal(kill_all_engines);
    int status = 0;
    bool first = true;
    for (const std::string& path : command.paths) {
        auto result = inspect_path(AppHandle(), path);
        if (on_signal.signalled()) return print_error("cancelled", kCancelled);
        if (!result) {
            std::cerr << result.error() << '\n';
            status = kFailed;
            continue;
        }
        if (readable) {
            std::cout << (first ? "" : "\n") << inspect_summary(path, *result) << std::flush;
        } else {
            out.print_line(to_json(*result));
        }
        first = false;
    }
    return status;
}

std::expected<nlohmann::ordered_json, std::string> read_request(const std::string& text) {
    if (text != "-") return request_args_from_text(text);
    return request_args_from_text(std::string(std::istreambuf_iterator<char>(std::cin), {}));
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
    auto args = read_request(command.request);
    if (!args) return print_error(args.error(), kUsage);
    auto request = decode_convert_request(*args, "convert_file");
    if (!request) return print_error(request.error(), kUsage);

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
    return print_error(result.error(), kFailed);
}

int convert_batch(const BatchCommand& command) {
    ConvertState state;
    // Before any thread starts. A signal ends the batch: the running jobs are
    // cancelled and every engine ends for good, the inspections that plan
    // the batch included.
    SignalCancel on_signal(state, kill_all_engines);
    const AppHandle app;
    const std::vector<PlannedInput> plan = plan_batch(app, command, [&] { return on_signal.signalled(); });
    const auto view = make_view(choose_view_mode(command.json));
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
        std::cerr << "orvane-tiles: " << e.what() << '\n';
        return 1;
    }
}
