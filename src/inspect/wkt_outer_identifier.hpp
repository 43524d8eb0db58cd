#pragma once

#include <string_view>

namespace orvane {

// Whether the outermost node of a WKT text carries an EPSG identifier of its
// own: an ID["EPSG",...] among its direct children (WKT 2), or an
// AUTHORITY["EPSG",...] as its last direct child (WKT 1). Keywords are read
// in any letter case, quoted texts (with "" for a quote) are passed over, and
// both [ ] and ( ) delimit nodes. In a truncated text an ID child counts
// once it is complete; an AUTHORITY child only when the outermost node closes
// right after it.
bool wkt_outer_has_epsg_id(std::string_view wkt);

}  // namespace orvane
