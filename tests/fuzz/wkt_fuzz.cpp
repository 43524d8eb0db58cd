// The coordinate-system texts of engine answers (WKT 1 and 2, whole or cut
// short): the EPSG code and the name the job card shows.

#include "fuzz_check.hpp"
#include "inspect/wkt_names.hpp"
#include "inspect/wkt_outer_identifier.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view wkt = orvane::fuzz::as_text(data, size);
    const bool outer_id = orvane::wkt_outer_has_epsg_id(wkt);
    if (orvane::epsg_from_wkt(wkt)) FUZZ_CHECK(outer_id);

    const std::string name = orvane::crs_name_from_wkt(wkt);
    FUZZ_CHECK(name.find('"') == std::string::npos);
    if (!name.empty()) FUZZ_CHECK(wkt.find("\"" + name + "\"") == wkt.find('"'));
    return 0;
}
