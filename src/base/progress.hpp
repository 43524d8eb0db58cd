#pragma once
// The "convert:progress" event and the one function that sends it.

#include <nlohmann/json.hpp>
#include <string>

#include "base/event_sink.hpp"

namespace orvane {

inline constexpr std::string_view kProgressEvent = "convert:progress";

struct ProgressPayload {
    std::string id;
    double fraction = 0.0;
    std::string stage;
};

// {"id", "fraction", "stage"} in that order.
nlohmann::ordered_json to_json(const ProgressPayload& payload);

// The fraction within 0..1. NaN counts as no progress (0): it is no fraction
// and would make the event invalid JSON.
double clamp_fraction(double fraction);

// Clamps the fraction to 0..1 and sends the event to every listener.
// Never fails a conversion: delivery errors are ignored.
void emit(EventSink& events, const std::string& id, const std::string& stage, double fraction) noexcept;

}  // namespace orvane
