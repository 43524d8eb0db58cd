#pragma once
// Hands work to the GTK main loop from any thread. Everything that touches
// GTK or WebKit goes through here when it starts on another thread.

#include <functional>

namespace orvane::platform {

// Runs `work` on the main loop: inline when already there, otherwise at the
// loop's next turn.
void run_on_main(std::function<void()> work);

}  // namespace orvane::platform
