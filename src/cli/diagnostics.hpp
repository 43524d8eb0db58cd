#pragma once
// Lines for standard error: every failure, warning and note of the tool, each
// starting "orvane-tiles: " so that it stands out among other programs' lines
// in a script's log. One call writes one whole line; safe from any thread.

#include <string_view>

namespace orvane::cli {

inline constexpr std::string_view kProgramName = "orvane-tiles";

// "orvane-tiles: " + text + "\n" on standard error, flushed; each further
// line of `text` starts "orvane-tiles:   ".
void tell(std::string_view text);

}  // namespace orvane::cli
