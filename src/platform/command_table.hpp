#pragma once
// What the page in the window "main" may call on the native side: the
// application's own commands, the dialog and shell facilities, and a small
// default set (name, version, maximise and developer-tools toggles). Every
// other name is refused by the command layer.

#include "app/commands.hpp"
#include "base/app_handle.hpp"
#include "engines/convert_state.hpp"
#include "platform/command_router.hpp"
#include "platform/shell_window.hpp"

namespace orvane::platform {

// The services the application's commands are handed; each must outlive the
// window's event loop.
struct AppServices {
    const AppHandle& app;
    ConvertState& state;
    ConversionThreads& threads;
};

void install_command_table(CommandRouter& router, ShellWindow& window, AppServices services);

}  // namespace orvane::platform
