#pragma once
// Percentages in an engine's output: the maximal runs of ASCII digits whose
// value fits in 32 bits and is at most 100.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// The largest percentage in the text, if any.
std::optional<std::uint32_t> max_percentage(std::string_view text);

}  // namespace orvane
