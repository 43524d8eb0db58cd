// Test build of the window: the same window, embedded interface and command
// table as the application, plus a few test-only commands. After the page
// has loaded it runs a JavaScript file inside the page as the body of an
// async function and exits with its verdict:
//
//   orvane-shell-test-runner [--blank] [--hold] [--timeout S] script.js
//
// The script's value is {failures: [...], output: any}; the runner prints
// "RESULT <output as JSON>" and the failures, and exits 0 when there are none.
// --blank loads a minimal page from the app's scheme instead of the interface;
// --hold keeps the window open after the verdict (until it is killed), with
// "READY" printed once the verdict is known.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/commands.hpp"
#include "base/app_handle.hpp"
#include "config/app_identity.hpp"
#include "config/page_origin.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_groups.hpp"
#include "platform/bridge_script.hpp"
#include "platform/command_table.hpp"
#include "platform/drag_drop.hpp"
#include "platform/shell_window.hpp"
#include "support/temp_dir.hpp"

using namespace orvane;
using platform::CommandReply;
using platform::CommandResult;
using platform::Json;

namespace {

// Opens the application's window with its command table, lets a script test it from inside the
// page, and turns the script's verdict into an exit code. main sets everything up and enters the
// GTK loop; when the page has loaded, run_script sends the prelude and the script, and
// on_script_done receives the value. The callbacks share their state through the global runner,
// and they end the process through finish, with 0 for success, 1 for a failed test, 2 for an
// unreadable script and 3 for a timeout.
struct Options {
    bool blank = false;
    bool hold = false;
    int timeout_s = 240;
    std::string script;
};

// The window pointer is borrowed from main, which sets it before any callback can run. The exit
// code starts at 1, so a window closed before the verdict counts as a failure.
struct Runner {
    Options options;
    platform::ShellWindow* window = nullptr;
    std::optional<TempDir> temp_dir;  // made when a script first asks for it
    bool started = false;
    int exit_code = 1;
};

// Global because plain C callbacks and finish need it without being handed a pointer.
Runner runner;

// Engines are stopped before the temporary folder goes, so that they are not left working in a
// folder being deleted. The flush is done by hand because _Exit does not promise it.
[[noreturn]] void finish(int code) {
    kill_all_engines();  // as the application does on its way out
    runner.temp_dir.reset();  // _Exit runs no destructors
    std::fflush(nullptr);
    std::_Exit(code);
}

// An unreadable file ends the whole run with code 2, so callers need no error check.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        finish(2);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Flushes with each line, so that a program reading through a pipe sees it at once; bench_shell
// takes its times from the arrival of such lines.
void print_line(const std::string& text) {
    std::cout << text << std::endl;
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    // Null means that the script threw or its promise was rejected; the error is then set and must
    // be freed here.
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        std::cerr << "the test script failed: " << error->message << "\n";
        g_error_free(error);
        finish(1);
    }
    gchar* text = jsc_value_to_json(value, 0);
    // Parsing with exceptions switched off turns bad text into a value that is not an object, so
    // the shape check below catches it together with wrong answers.
    Json verdict = Json::parse(text ? text : "null", nullptr, false);
    g_free(text);
    g_object_unref(value);
    if (!verdict.is_object() || !verdict.contains("failures") || !verdict["failures"].is_array()) {
        std::cerr << "the test script answered no {failures, output}: " << verdict.dump() << "\n";
        finish(1);
    }
    // The output is optional and is printed as null when the script gives none.
    print_line("RESULT " + (verdict.contains("output") ? verdict["output"] : Json(nullptr)).dump());
    for (const auto& failure : verdict["failures"]) std::cerr << "FAIL: " << failure.get<std::string>() << "\n";
    runner.exit_code = verdict["failures"].empty() ? 0 : 1;
    // With --hold the callback simply returns, and the GTK loop keeps the window alive with the
    // exit code stored for later.
    if (!runner.options.hold) finish(runner.exit_code);
    print_line(runner.exit_code == 0 ? "READY" : "FAILED");
}

// A JSON string is also a valid JavaScript literal, so quotes and backslashes in paths arrive
// intact.
std::string js_string(const std::string& text) { return Json(text).dump(); }

// Only starts the script; its value comes later to on_script_done through the main loop.
void run_script() {
    // A second load replaces the page in which the script was running, so its verdict could no
    // longer be relied on. Ending here names the cause instead of waiting for the timeout.
    if (runner.started) {
        std::cerr << "FAIL: the page loaded anew while the test ran (now "
                  << webkit_web_view_get_uri(runner.window->view()) << ")\n";
        finish(1);
    }
    runner.started = true;
    // The constants and the prelude stand before the script in one function body, so the script
    // can use their names directly.
    std::string body = "const ORVANE_SHARED_DATA = " + js_string(ORVANE_SHARED_DATA) + ";\n" +
                       "const ORVANE_SOURCE_DIR = " + js_string(ORVANE_SOURCE_DIR) + ";\n" +
                       "const ORVANE_VERSION = " + js_string(ORVANE_VERSION) + ";\n" +
                       read_text(ORVANE_SHELL_JS_DIR "/prelude.js") + "\n" + read_text(runner.options.script);
    webkit_web_view_call_async_javascript_function(runner.window->view(), body.c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_script_done, nullptr);
}

// The first call creates the folder and later calls return the same one, so a script may ask
// repeatedly; finish removes it.
std::string make_temp_dir() {
    if (!runner.temp_dir) runner.temp_dir.emplace();
    return runner.temp_dir->path().string();
}

void install_test_commands(platform::CommandRouter& router, platform::ShellWindow& window) {
    router.add_sync("test:tempdir", [](const Json&) { return CommandResult(Json(make_temp_dir())); });
    router.add_sync("test:print", [](const Json& args) {
        print_line(args.at("text").get<std::string>());
        return CommandResult(Json(nullptr));
    });
    router.add_sync("test:env", [](const Json& args) {
        const char* value = std::getenv(args.at("name").get<std::string>().c_str());
        return CommandResult(value ? Json(value) : Json(nullptr));
    });
    // Events from a worker thread, as a conversion sends them.
    router.add_async("test:burst", [&window](const Json& args, CommandReply reply) {
        int count = args.at("count").get<int>();
        std::thread([&window, count, reply] {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) window.events().deliver("test:burst", Json{{"i", i}});
            std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
            reply(Json{{"count", count}, {"senderMs", spent.count()}});
        }).detach();
    });
    // The naive way, for comparison: one script evaluation per event.
    router.add_sync("test:naive-burst", [&window](const Json& args) {
        int count = args.at("count").get<int>();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            std::string script =
                std::string(platform::kDeliverFunction) + "([[\"test:naive\"," + Json{{"i", i}}.dump() + "]]);";
            webkit_web_view_evaluate_javascript(window.view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
        }
        std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        return CommandResult(Json(spent.count()));
    });
    router.add_sync("test:event-stats", [&window](const Json&) {
        auto stats = window.events().stats();
        return CommandResult(Json{{"flushes", stats.flushes},
                                  {"events", stats.events},
                                  {"mainThreadMs", std::chrono::duration<double, std::milli>(stats.main_thread_time).count()}});
    });
    // The function a real drop ends in, called directly.
    router.add_sync("test:drop", [&window](const Json& args) {
        platform::deliver_drag_drop(window.events(), args.at("type").get<std::string>(),
                                    args.at("uris").get<std::vector<std::string>>(), &window.user_paths());
        return CommandResult(Json(nullptr));
    });
    // Resizes the window as a user dragging its corner would (the window
    // manager-free X server applies it at once).
    router.add_sync("test:resize", [&window](const Json& args) {
        gtk_window_resize(window.window(), args.at("width").get<int>(), args.at("height").get<int>());
        return CommandResult(Json(nullptr));
    });
    // The screen's top-left width x height as a PNG at `path`, taken by
    // ImageMagick's import as the shell scripts do.
    router.add_sync("test:screenshot", [](const Json& args) {
        const std::string crop = std::to_string(args.at("width").get<int>()) + "x" +
                                 std::to_string(args.at("height").get<int>()) + "+0+0";
        const std::string path = args.at("path").get<std::string>();
        const char* argv[] = {"import", "-window", "root", "-crop", crop.c_str(), "+repage", path.c_str(), nullptr};
        gint status = 0;
        GError* error = nullptr;
        if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                          nullptr, &status, &error)) {
            std::string text = error->message;
            g_error_free(error);
            return CommandResult(std::unexpected("import did not start: " + text));
        }
        if (!g_spawn_check_wait_status(status, nullptr)) return CommandResult(std::unexpected("import failed"));
        return CommandResult(Json(path));
    });
    // Paths handed over as a chooser's answer would be, without the page
    // hearing of them (so its interface does not inspect them).
    router.add_sync("test:grant", [&window](const Json& args) {
        for (const auto& path : args.at("paths").get<std::vector<std::string>>()) window.user_paths().grant(path);
        return CommandResult(Json(nullptr));
    });
    router.add_sync("test:window-size", [&window](const Json&) {
        int w = 0, h = 0;
        gtk_window_get_size(window.window(), &w, &h);
        return CommandResult(Json{{"width", w}, {"height", h}});
    });
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--blank") {
            options.blank = true;
        } else if (arg == "--hold") {
            options.hold = true;
        } else if (arg == "--timeout" && i + 1 < argc) {
            options.timeout_s = std::atoi(argv[++i]);
        } else {
            // Whatever is not a known option is taken as the script's path, and the last one given
            // wins.
            options.script = arg;
        }
    }
    if (options.script.empty()) {
        std::cerr << "usage: orvane-shell-test-runner [--blank] [--hold] [--timeout S] script.js\n";
        std::exit(2);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto started = platform::start_toolkit(&argc, &argv); !started) {
        std::cerr << started.error() << "\n";
        return 2;
    }
    runner.options = parse(argc, argv);
    if (::setenv("NO_AT_BRIDGE", "1", 0) != 0) return 2;

    AppHandle app;
    ConvertState state;
    platform::CommandRouter router;
    ConversionThreads threads;
    platform::ShellWindow window(config::kMainWindow, router);
    runner.window = &window;

    platform::install_command_table(router, window, {app, state, threads});
    install_test_commands(router, window);
    window.on_load_finished(run_script);
    g_timeout_add_seconds(runner.options.timeout_s, [](gpointer) -> gboolean {
        std::cerr << "timed out after " << runner.options.timeout_s << " s\n";
        finish(3);
    }, nullptr);

    if (runner.options.blank) {
        window.open_html("<!doctype html><html><body><p>blank</p></body></html>",
                         std::string(config::kAssetOrigin) + "/");
    } else {
        window.open(config::start_url());
    }
    gtk_main();
    finish(runner.exit_code);
}
