#pragma once
// Files and folders dragged over the window from other programs reach the
// page as "window:drag-drop" events {type, paths}: "enter" and "drop" carry
// the absolute paths, "over" and "leave" none. WebKit's own drop gives the
// page no paths, so the view's drag signals are taken before WebKit sees them
// whenever the source is another program offering a URI list.

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/event_sink.hpp"
#include "preview/user_paths.hpp"

namespace orvane::platform {

inline constexpr std::string_view kDragDropEvent = "window:drag-drop";

// Sends one drag-and-drop event; `uris` is the drop's URI list (used for
// "enter" and "drop" only: the local paths of its file: URIs, other URIs
// left out). The paths of a "drop" are handed to `granted` as the user's own.
void deliver_drag_drop(EventSink& sink, std::string_view type, const std::vector<std::string>& uris,
                       preview::UserPaths* granted = nullptr);

// Takes over drops from other programs on `view`; lives as long as the view.
void install_drop_target(GtkWidget* view, EventSink& sink, preview::UserPaths* granted = nullptr);

}  // namespace orvane::platform
