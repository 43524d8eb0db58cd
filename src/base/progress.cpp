#include "base/progress.hpp"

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

double clamp_fraction(double fraction) {
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

void emit(EventSink& events, const std::string& id, const std::string& stage, double fraction) noexcept {
    try {
        events.deliver(kProgressEvent, to_json(ProgressPayload{id, clamp_fraction(fraction), stage}));
    } catch (...) {
    }
}

}  // namespace orvane
