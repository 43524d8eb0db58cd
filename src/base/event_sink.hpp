#pragma once
// Where named events with JSON payloads go: the window delivers them to every
// listener of its page, the command-line tool prints them. Implementations
// must accept calls from any thread.

#include <nlohmann/json.hpp>
#include <string_view>

namespace orvane {

class EventSink {
public:
    virtual ~EventSink() = default;
    // Delivery errors are the sink's own business: this never throws.
    virtual void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept = 0;
};

}  // namespace orvane
