// orvane-tiles: the application's inspection and conversion without its
// window, on the same core and the same installed engines.

#include <future>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/commands.hpp"
#include "app/records.hpp"
#include "cli/signal_cancel.hpp"
#include "cli/stdout_events.hpp"

namespace orvane::cli {

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kCancelled = 130;

constexpr std::string_view kUsageText = R"(Usage:
  orvane-tiles inspect PATH
  orvane-tiles convert REQUEST
  orvane-tiles --help

inspect PATH
  Describes a file or folder as the application's job card does and prints
  the result as one JSON object. Exit status 0, or 1 with the error on
  standard error when the path cannot be inspected.

convert REQUEST
  Converts one input. REQUEST is a conversion request as JSON text, either an
  object
    {"id": "job-1", "inputPath": "/data/dem.tif", "kind": "geotiff",
     "outputFormat": "cog", "outputDir": "/data/out", "reproject": false}
  or the same six values as an array in that order, or "-" to read it from
  standard input. Every progress event is printed as one JSON line
  {"id", "fraction", "stage"} as it happens, and the result
  {"outputPath", "outputBytes"} as the last line.
  Exit status 0 on success; 1 with the error on standard error when the
  conversion fails; 2 when the request is malformed; 130 when the conversion
  was cancelled by SIGINT or SIGTERM ("cancelled" on standard error).

Engines are taken from the application's resource folder,
<prefix>/share/orvane-tile-converter beside the folder of this program.
)";

int usage_error() {
    std::cerr << kUsageText;
    return kUsage;
}

int print_error(const std::string& message, int status) {
    std::cerr << message << '\n';
    return status;
}

int inspect(const std::string& path) {
    StdoutEvents out;
    CommandResult result = inspect_path_command(AppHandle(), nlohmann::ordered_json{{"path", path}});
    if (!result) return print_error(result.error(), kFailed);
    out.print_line(*result);
    return 0;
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

int convert(const std::string& text) {
    auto args = read_request(text);
    if (!args) return print_error(args.error(), kUsage);
    auto request = decode_convert_request(*args, "convert_file");
    if (!request) return print_error(request.error(), kUsage);

    ConvertState state;
    StdoutEvents out;
    SignalCancel on_signal(state, request->id);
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
    // An interrupt from the terminal also reaches the engine itself, which may
    // then fail before the cancellation is recorded: it is still a cancellation.
    if (on_signal.signalled() || result.error() == "cancelled") {
        return print_error("cancelled", kCancelled);
    }
    return print_error(result.error(), kFailed);
}

int run(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsageText;
        return 0;
    }
    if (argc != 3) return usage_error();
    const std::string_view command = argv[1];
    if (command == "inspect") return inspect(argv[2]);
    if (command == "convert") return convert(argv[2]);
    return usage_error();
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
