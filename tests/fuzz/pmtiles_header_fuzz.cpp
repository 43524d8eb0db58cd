// The bounds of a PMTiles header, as the map preview reads them from the
// first bytes of an archive: only a version 3 header of 127 bytes or more
// gives bounds, and bounds always run west to east and south to north, in
// the range a 32-bit count of 10^-7 degrees can hold, and are written out as
// JSON numbers.

#include <cmath>
#include <string>

#include "fuzz_check.hpp"
#include "preview/footprint.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view header = orvane::fuzz::as_text(data, size);
    const auto bounds = orvane::preview::pmtiles_header_bounds(header);
    if (!bounds) {
        FUZZ_CHECK(!bounds.error().empty());
        return 0;
    }
    FUZZ_CHECK(header.size() >= 127 && header.starts_with("PMTiles") && header[7] == 3);
    const orvane::preview::Bounds& b = *bounds;
    FUZZ_CHECK(b.west < b.east && b.south < b.north);
    for (double edge : {b.west, b.south, b.east, b.north}) FUZZ_CHECK(std::isfinite(edge) && std::abs(edge) <= 214.7483648);
    const auto written = orvane::preview::to_json(orvane::preview::Footprint{b, std::nullopt, std::nullopt});
    FUZZ_CHECK(written["bounds"]["west"].get<double>() == b.west && written["location"].is_null());
    (void)written.dump();
    return 0;
}
