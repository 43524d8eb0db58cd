#pragma once
// Opening the files an archive lives in. Each failure is the system's error
// text alone (strerror's wording), so that callers put their own prefix and
// file name before it.

#include <expected>
#include <filesystem>
#include <string>

#include "base/unique_fd.hpp"

namespace orvane::zip {

// Read-only, for a Reader.
std::expected<UniqueFd, std::string> open_file(const std::filesystem::path& path);

// Read-write without creating or truncating, for appending in place.
std::expected<UniqueFd, std::string> open_file_read_write(const std::filesystem::path& path);

// Created, or truncated when it exists, with mode 0644 (less the umask).
std::expected<UniqueFd, std::string> create_file(const std::filesystem::path& path);

}  // namespace orvane::zip
