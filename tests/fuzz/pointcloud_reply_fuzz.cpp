// The point-cloud script's answer to "inspect": its standard output as JSON,
// or the error text of a failed run. Whatever it says, the result is a
// verdict the job card knows and can be written out as the page receives it;
// the place the map is given is a point on the globe and an area around it.

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "inspect/pointcloud_inspect.hpp"
#include "pointcloud/pointcloud_reply.hpp"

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

void check_place(const std::string& reply) {
    const auto facts = orvane::read_cloud_facts(nlohmann::json::parse(reply, nullptr, false));
    if (facts.location) {
        FUZZ_CHECK(std::abs(facts.location->longitude) <= 180 && std::abs(facts.location->latitude) <= 90);
    }
    if (!facts.bounds) return;
    FUZZ_CHECK(facts.location);
    const auto& b = *facts.bounds;
    FUZZ_CHECK(-180 <= b.west && b.west <= 180 && b.west <= b.east && b.east <= b.west + 360);
    FUZZ_CHECK(-90 <= b.south && b.south <= b.north && b.north <= 90);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // run_capture hands over both streams decoded as UTF-8.
    const std::string reply = orvane::utf8_lossy(orvane::fuzz::as_text(data, size));
    check_place(reply);
    check_result(orvane::pointcloud_result(reply, "/data/cloud.las", "las", size));

    const orvane::InspectResult failed =
        orvane::pointcloud_result(std::unexpected(reply), "/data/cloud.las", "las", size);
    check_result(failed);
    FUZZ_CHECK(failed.validation.code == "unsupported");
    FUZZ_CHECK(failed.validation.message.find('\n') == std::string::npos);
    return 0;
}
