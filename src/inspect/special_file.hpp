#pragma once
// Paths that name neither a regular file nor a folder: named pipes, sockets
// and devices. Opening one can block forever (a pipe nobody writes to), so
// inspection and conversion refuse them before anything reads them.

#include <optional>
#include <string>

namespace orvane {

// The sentence for such a path, found from its metadata alone (links
// followed); nothing for a regular file, a folder or a path that cannot be
// looked at.
std::optional<std::string> special_file_refusal(const std::string& path);

}  // namespace orvane
