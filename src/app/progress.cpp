#include "app/progress.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

nlohmann::ordered_json to_json(const ProgressPayload& payload) {
    nlohmann::ordered_json j;
    j["id"] = payload.id;
    j["fraction"] = payload.fraction;
    j["stage"] = payload.stage;
    return j;
}

void emit(EventSink& window, const std::string& id, const std::string& stage, double fraction) noexcept {
    try {
        // NaN is not a fraction; treat it as no progress rather than send invalid JSON.
        double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        window.deliver(kProgressEvent, to_json(ProgressPayload{id, clamped, stage}));
    } catch (...) {
    }
}

}  // namespace orvane
