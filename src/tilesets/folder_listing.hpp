#pragma once
// The names in one folder, as raw bytes, without "." and "..".

#include <expected>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::tilesets {

// Names sorted by their bytes; the error is the system's text.
std::expected<std::vector<std::string>, std::string> list_folder(const std::filesystem::path& folder);

// The entry's metadata without following a symbolic link, or the system's
// error text.
std::expected<struct stat, std::string> entry_status(const std::filesystem::path& path);

}  // namespace orvane::tilesets
