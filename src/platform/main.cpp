// The desktop application: one window hosting the embedded interface, with
// the command table installed. It takes no options and reads no settings.

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/commands.hpp"
#include "base/app_handle.hpp"
#include "config/app_identity.hpp"
#include "config/page_origin.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_groups.hpp"
#include "platform/command_router.hpp"
#include "platform/command_table.hpp"
#include "platform/shell_window.hpp"

int main(int argc, char** argv) {
    using namespace orvane;
    if (auto started = platform::start_toolkit(&argc, &argv); !started) {
        std::cerr << "orvane-tile-converter: " << started.error() << "\n";
        return EXIT_FAILURE;
    }

    AppHandle app;
    ConvertState state;
    platform::CommandRouter router;
    ConversionThreads threads;
    platform::ShellWindow window(config::kMainWindow, router);

    platform::install_command_table(router, window, {app, state, threads});
    window.open(config::start_url());
    gtk_main();

    // The window is closed: end now, without the destructors, so that running
    // conversions are not waited for (ConversionThreads would join them).
    // Their engines go with us, each with everything it started; their
    // temporary files stay as they are.
    kill_all_engines();
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
