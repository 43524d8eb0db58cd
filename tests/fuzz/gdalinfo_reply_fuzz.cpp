// gdalinfo's answer as raster inspection reads it: standard output
// as JSON, or the error text of a failed run. Whatever the answer, the
// result is a verdict the job card knows, and it can be written out as the
// page receives it (which refuses text that is not UTF-8).

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "inspect/raster_inspect.hpp"

namespace {

bool is_known_code(const std::string& code) {
    return code == "ok" || code == "unsupported" || code == "no_crs" ||
           code == "not_georeferenced";
}

void check_result(const orvane::InspectResult& result) {
    FUZZ_CHECK(is_known_code(result.validation.code));
    FUZZ_CHECK((result.validation.code == "ok") == result.validation.message.empty());
    (void)orvane::to_json(result).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // run_capture hands over both streams decoded as UTF-8.
    const std::string reply = orvane::utf8_lossy(orvane::fuzz::as_text(data, size));

    const auto document = nlohmann::json::parse(reply, nullptr, /*allow_exceptions=*/false);
    if (!document.is_discarded()) {
        const orvane::InspectResult raster = orvane::raster_result("/data/in.tif", size, document);
        check_result(raster);
        FUZZ_CHECK(raster.kind == "cog" || raster.kind == "geotiff");
        if (raster.validation.code == "ok") {
            FUZZ_CHECK((raster.outputs == std::vector<std::string>{"cog", "pmtiles"}));
        }
    }

    return 0;
}
