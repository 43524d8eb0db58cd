// The point-cloud script's answer to "inspect": its standard output as JSON,
// or the error text of a failed run. Whatever it says, the result is a
// verdict the job card knows and can be written out as the page receives it.

#include <nlohmann/json.hpp>

#include "engines/utf8.hpp"
#include "fuzz_check.hpp"
#include "inspect/pointcloud_inspect.hpp"

namespace {

void check_result(const orvane::InspectResult& result) {
    const std::string& code = result.validation.code;
    FUZZ_CHECK(code == "ok" || code == "unsupported" || code == "no_crs");
    FUZZ_CHECK((code == "ok") == result.validation.message.empty());
    FUZZ_CHECK((code == "ok") == (result.outputs == std::vector<std::string>{"3tz"}));
    FUZZ_CHECK(result.kind == "las");
    (void)orvane::to_json(result).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // run_capture hands over both streams decoded as UTF-8.
    const std::string reply = orvane::utf8_lossy(orvane::fuzz::as_text(data, size));
    check_result(orvane::pointcloud_result(reply, "/data/cloud.las", "las", size));

    const orvane::InspectResult failed =
        orvane::pointcloud_result(std::unexpected(reply), "/data/cloud.las", "las", size);
    check_result(failed);
    FUZZ_CHECK(failed.validation.code == "unsupported");
    FUZZ_CHECK(failed.validation.message.find('\n') == std::string::npos);
    return 0;
}
