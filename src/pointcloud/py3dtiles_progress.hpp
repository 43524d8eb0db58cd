#pragma once
// Progress from the point-cloud script's standard output, one line at a time.

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct LineProgress {
    std::string stage;
    double fraction;  // of the tiling step, before it is scaled into the conversion
};

// The stage and raw fraction a line reports, if any. "- points to process: N"
// sets `point_total` (0 when N is no number); "Submit next portion ... C"
// reports C of `point_total` while the total is known; "Writing 3dtiles" and
// "Merging tilesets" mark the last phases. Prefixes are compared byte for
// byte after trimming white space.
std::optional<LineProgress> py3dtiles_progress(std::string_view line, double& point_total);

}  // namespace orvane
