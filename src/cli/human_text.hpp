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

// `text` in at most `width` columns by leaving out its middle ("long…name.tif"),
// so that its start and its end (a file's extension) both show.
std::string fit_middle(std::string_view text, std::size_t width);

// A path in at most `width` columns where it can be: the middle of its folder
// part is left out ("/data/proj…/tiles/dem.pmtiles"), never any of its file
// name, so a name longer than `width` is shown whole all the same.
std::string fit_path(std::string_view path, std::size_t width);

}  // namespace orvane::cli
