#include "inspect/tpkx_inspect.hpp"

#include <nlohmann/json.hpp>

#include "inspect/gdalinfo_call.hpp"
#include "inspect/last_error_line.hpp"
#include "inspect/wkt_names.hpp"

namespace orvane {

InspectResult tpkx_result(const std::expected<std::string, std::string>& gdalinfo,
                          std::uint64_t size_bytes) {
    if (!gdalinfo) {
        return result_of_kind("tpkx", size_bytes,
                              invalid("unsupported", "Couldn't read this .tpkx: " +
                                                         last_error_line(gdalinfo.error())));
    }
    // Output that does not parse leaves nothing to read; the defaults apply.
    const auto document = nlohmann::json::parse(*gdalinfo, nullptr, /*allow_exceptions=*/false);
    const std::string wkt = gdalinfo_wkt(document);

    InspectResult result = result_of_kind("tpkx", size_bytes, ok());
    result.outputs = {"pmtiles"};
    result.crsName = crs_name_from_wkt(wkt);
    if (result.crsName.empty()) result.crsName = "Web Mercator";
    result.epsg = epsg_from_wkt(wkt).value_or(3857);
    return result;
}

InspectResult inspect_tpkx(const AppHandle& app, const std::string& path,
                           std::uint64_t size_bytes) {
    return tpkx_result(run_gdalinfo(app, path), size_bytes);
}

}  // namespace orvane
