#pragma once
// Where the window's page comes from: the interface embedded in the
// executable, served under the application's own URI scheme, or (in a
// development build) the front end's development server.

#include <string>
#include <string_view>

namespace orvane::config {

inline constexpr std::string_view kAssetScheme = "orvane";
inline constexpr std::string_view kAssetOrigin = "orvane://app";
inline constexpr std::string_view kIndexPath = "/index.html";

// Empty unless the build was configured with ORVANE_UI_DEV_URL.
std::string_view ui_dev_url();

// The address the window loads at start.
std::string start_url();

}  // namespace orvane::config
