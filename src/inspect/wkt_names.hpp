#pragma once
// What the job card shows of a coordinate system given as WKT (version 1 or
// 2): its EPSG code and its name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The code of the last `EPSG",` occurrence followed by a run of digits that
// fits 32 bits (non-digits after the comma are skipped, so both
// AUTHORITY["EPSG","4326"] and ID["EPSG",4326] are read). Answered only when
// the outermost coordinate system itself carries an EPSG identifier: without
// one, the last identifier in the text belongs to a component such as the
// length unit (9001, the metre) and is not a code of the coordinate system.
std::optional<std::uint32_t> epsg_from_wkt(std::string_view wkt);

// The text between the first and the second double quote (the name of the
// outermost coordinate system), not unescaped; "" with fewer than two quotes.
std::string crs_name_from_wkt(std::string_view wkt);

}  // namespace orvane
