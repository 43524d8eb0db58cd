#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// The number in decimal with "," between groups of three digits, whatever
// the locale: 1234567 -> "1,234,567".
std::string group_thousands(std::uint64_t count);

}  // namespace orvane
