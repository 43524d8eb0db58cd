#pragma once
// The native dialog facility: file and folder choosers, the save chooser and
// a message box, each shown over the window and answered when the user
// closes it. A cancelled chooser answers null.

#include <gtk/gtk.h>

#include "platform/command_router.hpp"

namespace orvane::platform {

// {directory?, multiple?, title?, filters?: [{name, extensions}]} -> [paths] | null
void show_open_dialog(GtkWindow* parent, const Json& args, CommandReply reply);
// {title?, defaultPath?, filters?} -> path | null
void show_save_dialog(GtkWindow* parent, const Json& args, CommandReply reply);
// {title?, message, kind?: "info" | "warning" | "error"} -> null
void show_message_dialog(GtkWindow* parent, const Json& args, CommandReply reply);

}  // namespace orvane::platform
