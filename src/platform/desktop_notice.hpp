#pragma once
// A desktop notification (GNotification) from the application, e.g. when a
// long run of conversions ends while the window is in the background.

#include <expected>
#include <string>

namespace orvane::platform {

// On the window's thread. Fails when the application cannot reach the
// desktop's session bus.
std::expected<void, std::string> send_desktop_notice(const std::string& title, const std::string& body);

}  // namespace orvane::platform
