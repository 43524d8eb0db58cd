#pragma once
// tippecanoe's progress on standard error: "  45.3%  7/64/41", separated by
// spaces or carriage returns. Its other lines carry percentages that are not
// progress ("keeping the sparsest 22.62% of the features"), so only a
// percentage followed by a tile's z/x/y counts.

#include <optional>
#include <string_view>

namespace orvane {

// The last progress figure in the text, as a fraction 0..1.
std::optional<double> tippecanoe_progress(std::string_view text);

}  // namespace orvane
