#pragma once
// The script injected into the page at document start: it defines
// window.orvane (invoke, listen, ready) on top of WebKit's message handlers,
// and the function through which the native side delivers event batches.

#include <string_view>

namespace orvane::platform {

// Message handler the page posts commands to (with a reply).
inline constexpr std::string_view kCommandHandler = "orvane";
// Message handler the page posts "listeners registered" to.
inline constexpr std::string_view kReadyHandler = "orvaneReady";
// Global the native side calls with [[event, payload], ...].
inline constexpr std::string_view kDeliverFunction = "__orvaneDeliver";

std::string_view bridge_script();

}  // namespace orvane::platform
