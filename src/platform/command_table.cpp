#include "platform/command_table.hpp"

#include "app/preview_commands.hpp"
#include "app/records.hpp"
#include "app/settings_file.hpp"
#include "app/user_requests.hpp"
#include "config/app_identity.hpp"
#include "platform/close_guard.hpp"
#include "platform/desktop_notice.hpp"
#include "platform/dialogs.hpp"
#include "platform/shell_open.hpp"
#include "platform/show_in_folder.hpp"

namespace orvane::platform {

namespace {

// The conversions under way, for the question on closing the window.
RunningJobs& running_jobs() {
    static RunningJobs jobs;
    return jobs;
}

void install_app_commands(CommandRouter& router, ShellWindow& window, AppServices services) {
    // The page inspects and converts only what the user handed over.
    router.add_sync("inspect_path", [services, &window](const Json& args) -> CommandResult {
        if (auto refused = inspect_refusal(window.user_paths(), args)) return std::unexpected(*refused);
        return inspect_path_command(services.app, args);
    });
    router.add_sync("prj_crs", [services, &window](const Json& args) -> CommandResult {
        if (auto refused = inspect_refusal(window.user_paths(), args, "prj_crs")) return std::unexpected(*refused);
        return prj_crs_command(services.app, args);
    });
    router.add_sync("output_path", [&window](const Json& args) -> CommandResult {
        if (auto refused = convert_refusal(window.user_paths(), args)) return std::unexpected(*refused);
        return output_path_command(args);
    });
    // Engine work of a moment: off the window's thread.
    router.add_async("sample_tiles", [services, &window](const Json& args, CommandReply reply) {
        if (auto refused = convert_refusal(window.user_paths(), args)) {
            reply(std::unexpected(*refused));
            return;
        }
        services.threads.start([app = &services.app, args, reply = std::move(reply)] {
            reply(sample_tiles_command(*app, args));
        });
    });
    router.add_sync("cancel_file",
                    [services](const Json& args) { return cancel_file_command(services.state, args); });
    router.add_async("convert_file", [services, &window](const Json& args, CommandReply reply) {
        if (auto refused = convert_refusal(window.user_paths(), args)) {
            reply(std::unexpected(*refused));
            return;
        }
        const std::string id = args.contains("req") && args["req"].is_object() && args["req"].contains("id") &&
                                       args["req"]["id"].is_string()
                                   ? args["req"]["id"].get<std::string>()
                                   : std::string();
        running_jobs().add(id);
        // The output a conversion wrote may be previewed.
        auto grant_output = [&paths = window.user_paths(), id, reply = std::move(reply)](CommandResult result) {
            running_jobs().remove(id);
            if (result && result->is_object() && result->contains("outputPath") && (*result)["outputPath"].is_string()) {
                paths.grant((*result)["outputPath"].get<std::string>());
            }
            reply(std::move(result));
        };
        convert_file_command(services.app, window.events(), services.state, services.threads, args,
                             std::move(grant_output));
    });
}

void install_preview_commands(CommandRouter& router, ShellWindow& window, AppServices services) {
    // Locating runs an engine (gdalinfo, the point-cloud script) and warping
    // takes a moment: both off the window's thread.
    router.add_async("locate_path", [services, &window](const Json& args, CommandReply reply) {
        services.threads.start([app = &services.app, paths = &window.user_paths(), args, reply = std::move(reply)] {
            reply(locate_path_command(*app, *paths, args));
        });
    });
    router.add_async("render_image", [services, &window](const Json& args, CommandReply reply) {
        services.threads.start([app = &services.app, paths = &window.user_paths(), args, reply = std::move(reply)] {
            reply(render_image_command(*app, *paths, args));
        });
    });
    router.add_sync("read_range",
                    [&window](const Json& args) { return read_range_command(window.user_paths(), args); });
}

// The paths the user chose become theirs to preview.
CommandReply granting_chosen_paths(preview::UserPaths& paths, CommandReply reply) {
    return [&paths, reply = std::move(reply)](CommandResult result) {
        if (result && result->is_array()) {
            for (const auto& path : *result) {
                if (path.is_string()) paths.grant(path.get<std::string>());
            }
        }
        reply(std::move(result));
    };
}

// settings:write's {theme?, outputDir?}: the keys given, each possibly null,
// are the change to store.
std::expected<Json, std::string> decode_settings_change(preview::UserPaths& paths, const Json& args) {
    constexpr std::string_view command = "settings:write";
    if (!args.is_object()) {
        return std::unexpected("invalid args for command `settings:write`: expected an object, found " +
                               std::string(json_type_name(args)));
    }
    Json change = Json::object();
    if (args.contains("theme")) {
        const Json& theme = args["theme"];
        if (!theme.is_null() && theme != "light" && theme != "dark") {
            return std::unexpected(invalid_args("theme", command) + "expected \"light\", \"dark\" or null, found " +
                                   theme.dump());
        }
        change["theme"] = theme;
    }
    if (args.contains("outputDir")) {
        const Json& folder = args["outputDir"];
        if (!folder.is_null() && (!folder.is_string() || !paths.find(folder.get<std::string>()))) {
            return std::unexpected(invalid_args("outputDir", command) +
                                   "expected a folder chosen here, or null, found " + folder.dump());
        }
        change["outputDir"] = folder;
    }
    return change;
}

// The remembered choices reach the page before its first paint, as
// window.__orvaneSettings; a remembered output folder that still exists is
// the user's own choice again. The page may remember only a folder chosen
// here (or none), so the file never names a folder the user did not pick.
void install_settings(CommandRouter& router, ShellWindow& window) {
    Json stored = read_settings(settings_path());
    if (stored.contains("outputDir")) {
        std::error_code error;
        const std::string folder = stored["outputDir"].get<std::string>();
        if (std::filesystem::is_directory(folder, error)) window.user_paths().grant(folder);
        else stored.erase("outputDir");
    }
    window.add_start_script("window.__orvaneSettings = " + stored.dump() + ";");
    router.add_sync("settings:write", [&window](const Json& args) -> CommandResult {
        auto change = decode_settings_change(window.user_paths(), args);
        if (!change) return std::unexpected(change.error());
        if (auto written = update_settings(settings_path(), *change); !written) return std::unexpected(written.error());
        return CommandResult(Json(nullptr));
    });
}

void install_facilities(CommandRouter& router, ShellWindow& window) {
    router.add_async("dialog:open", [&window](const Json& args, CommandReply reply) {
        show_open_dialog(window.window(), args, granting_chosen_paths(window.user_paths(), std::move(reply)));
    });
    router.add_sync("notify:send", [](const Json& args) -> CommandResult {
        auto title = decode_string_arg(args, "notify:send", "title");
        if (!title) return std::unexpected(title.error());
        auto body = decode_string_arg(args, "notify:send", "body");
        if (!body) return std::unexpected(body.error());
        auto sent = send_desktop_notice(*title, *body);
        return sent ? CommandResult(Json(nullptr)) : CommandResult(std::unexpected(sent.error()));
    });
    // Only a file the user handed over or a conversion wrote here.
    router.add_async("shell:show-in-folder", [&window](const Json& args, CommandReply reply) {
        auto named = decode_string_arg(args, "shell:show-in-folder", "path");
        if (!named) {
            reply(std::unexpected(named.error()));
            return;
        }
        const auto path = window.user_paths().find(*named);
        if (!path) {
            reply(std::unexpected("this file was not dropped, chosen or written here: " + *named));
            return;
        }
        show_in_folder(path->string(), [reply = std::move(reply)](std::expected<void, std::string> shown) {
            reply(shown ? CommandResult(Json(nullptr)) : CommandResult(std::unexpected(shown.error())));
        });
    });
    router.add_async("dialog:save", [&window](const Json& args, CommandReply reply) {
        show_save_dialog(window.window(), args, std::move(reply));
    });
    router.add_async("dialog:message", [&window](const Json& args, CommandReply reply) {
        show_message_dialog(window.window(), args, std::move(reply));
    });
    router.add_async("shell:open", [](const Json& args, CommandReply reply) {
        auto url = decode_string_arg(args, "shell:open", "url");
        if (!url) {
            reply(std::unexpected(url.error()));
            return;
        }
        open_address(*url, std::move(reply));
    });
}

void install_defaults(CommandRouter& router, ShellWindow& window) {
    router.add_sync("app:name", [](const Json&) { return Json(std::string(config::kProductName)); });
    router.add_sync("app:version", [](const Json&) { return Json(std::string(config::kVersion)); });
    router.add_sync("window:toggle-maximize", [&window](const Json&) {
        window.toggle_maximized();
        return Json(nullptr);
    });
    router.add_sync("window:toggle-devtools", [&window](const Json&) {
        window.toggle_devtools();
        return Json(nullptr);
    });
}

}  // namespace

void install_command_table(CommandRouter& router, ShellWindow& window, AppServices services) {
    install_app_commands(router, window, services);
    install_preview_commands(router, window, services);
    install_facilities(router, window);
    install_settings(router, window);
    install_close_guard(window, running_jobs(), services.state);
    install_defaults(router, window);
}

}  // namespace orvane::platform
