#pragma once
// "Show in folder": the desktop's file manager opens the folder with the
// file selected (the FileManager1 interface on the session bus); where no
// file manager answers there, the folder is opened with the desktop's
// default handler for folders.

#include <expected>
#include <functional>
#include <string>

namespace orvane::platform {

using ShownReply = std::function<void(std::expected<void, std::string>)>;

// `path` must be absolute; `done` is called on the window's thread.
void show_in_folder(const std::string& path, ShownReply done);

}  // namespace orvane::platform
