#pragma once
// A number of bytes as a person reads it, as the job cards write it: "736 B",
// "1.5 KB", "10 KB", "5.0 GB" (1024-based, one decimal below 10).

#include <cstdint>
#include <string>

namespace orvane {

std::string size_text(std::uint64_t bytes);

}  // namespace orvane
