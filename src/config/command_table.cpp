#include "config/command_table.hpp"

#include "config/app_identity.hpp"
#include "platform/dialogs.hpp"
#include "platform/shell_open.hpp"

namespace orvane::config {

using platform::CommandReply;
using platform::Json;

namespace {

void install_app_commands(platform::CommandRouter& router, platform::ShellWindow& window, AppServices services) {
    router.add_sync("inspect_path", [services](const Json& args) { return inspect_path_command(services.app, args); });
    router.add_sync("cancel_file",
                    [services](const Json& args) { return cancel_file_command(services.state, args); });
    router.add_async("convert_file", [services, &window](const Json& args, CommandReply reply) {
        convert_file_command(services.app, window.events(), services.state, services.threads, args,
                             std::move(reply));
    });
}

void install_facilities(platform::CommandRouter& router, platform::ShellWindow& window) {
    router.add_async("dialog:open", [&window](const Json& args, CommandReply reply) {
        platform::show_open_dialog(window.window(), args, std::move(reply));
    });
    router.add_async("dialog:save", [&window](const Json& args, CommandReply reply) {
        platform::show_save_dialog(window.window(), args, std::move(reply));
    });
    router.add_async("dialog:message", [&window](const Json& args, CommandReply reply) {
        platform::show_message_dialog(window.window(), args, std::move(reply));
    });
    router.add_async("shell:open", [](const Json& args, CommandReply reply) {
        if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) {
            reply(std::unexpected("shell:open: argument url must be a string"));
            return;
        }
        platform::open_address(args["url"].get<std::string>(), std::move(reply));
    });
}

void install_defaults(platform::CommandRouter& router, platform::ShellWindow& window) {
    router.add_sync("app:name", [](const Json&) { return Json(std::string(kProductName)); });
    router.add_sync("app:version", [](const Json&) { return Json(std::string(kVersion)); });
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

void install_command_table(platform::CommandRouter& router, platform::ShellWindow& window, AppServices services) {
    install_app_commands(router, window, services);
    install_facilities(router, window);
    install_defaults(router, window);
}

}  // namespace orvane::config
