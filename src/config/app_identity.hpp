#pragma once
// Who the application is and how its one window looks. Fixed at build time.

#include <string_view>

namespace orvane::config {

inline constexpr std::string_view kProductName = "Orvane Tile Converter";
inline constexpr std::string_view kVersion = ORVANE_VERSION;
inline constexpr std::string_view kAuthors = "Orvane";
// Names the desktop entry, the icon and the program class; the desktop uses
// it to match the running window to its entry. Set by the build, which names
// the installed desktop entry and icons with it.
inline constexpr std::string_view kApplicationId = ORVANE_APP_ID;

struct WindowConfig {
    std::string_view label = "main";
    std::string_view title = kProductName;
    int width = 900;
    int height = 740;
    int min_width = 720;
    int min_height = 560;
};

inline constexpr WindowConfig kMainWindow{};

}  // namespace orvane::config
