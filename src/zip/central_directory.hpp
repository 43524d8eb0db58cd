#pragma once
// Locating and parsing the central directory of an archive: the end records
// and every central record, each bound checked against the file.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zip/entry.hpp"

namespace orvane::zip {

struct Directory {
    std::uint64_t offset = 0;  // where the central directory starts
    std::uint64_t size = 0;
    std::string comment;
    std::vector<Entry> entries;
};

std::expected<Directory, std::string> read_directory(int fd, std::uint64_t file_size);

}  // namespace orvane::zip
