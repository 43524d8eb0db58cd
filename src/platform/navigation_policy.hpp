#pragma once
// What the window's page may navigate to: its own scheme, and in a development
// build the development server's origin. New windows are never opened.

#include <webkit2/webkit2.h>

#include <string_view>

namespace orvane::platform {

// `dev_url` is empty unless the page comes from a development server.
bool is_allowed_navigation(std::string_view address, std::string_view dev_url);

// Connects the "decide-policy" handler that applies the rule above.
void install_navigation_policy(WebKitWebView* view);

}  // namespace orvane::platform
