#pragma once
// Numbers written for people at a terminal.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::cli {

// "512 B", "1.5 KB", "10 KB", "5.0 GB": as the job cards write sizes.
std::string human_bytes(std::uint64_t bytes);

// "0.4 s", "12 s", "3:05", "1:02:07".
std::string human_duration(double seconds);

// The number of columns `text` takes (one per UTF-8 code point).
std::size_t display_width(std::string_view text);

// `text` cut to at most `width` columns, ending in "…" when it was cut.
std::string fit_width(std::string_view text, std::size_t width);

}  // namespace orvane::cli
