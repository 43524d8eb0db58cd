#pragma once
// Whole reads and writes at explicit offsets, retried over short transfers
// and interruptions.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orvane::zip {

// Exactly `length` bytes at `offset`; the end of the file first is an error.
std::expected<void, std::string> read_at(int fd, void* buffer, std::size_t length, std::uint64_t offset);

// Up to `length` bytes at `offset`, fewer only at the end of the file;
// the number read.
std::expected<std::size_t, std::string> read_some_at(int fd, void* buffer, std::size_t length, std::uint64_t offset);

// All `length` bytes at `offset`.
std::expected<void, std::string> write_at(int fd, const void* buffer, std::size_t length,
                                          std::uint64_t offset);

// `text` followed by ": " and the system's error text for `error`.
std::string with_system_error(const std::string& text, int error);

// An entry name as messages show it: between “ and ”.
std::string quoted(std::string_view name);

}  // namespace orvane::zip
