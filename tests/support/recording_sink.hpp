#pragma once
// An EventSink for tests: keeps every event it is given, from any thread.
// An optional hook runs inside deliver(), to act at the moment an event is sent.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/event_sink.hpp"

namespace orvane::testing {

class RecordingSink : public EventSink {
public:
    struct Event {
        std::string name;
        nlohmann::ordered_json payload;
    };

    using Hook = std::function<void(std::string_view, const nlohmann::ordered_json&)>;

    RecordingSink() = default;
    explicit RecordingSink(Hook hook) : hook_(std::move(hook)) {}

    void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept override {
        {
            std::lock_guard lock(lock_);
            events_.push_back({std::string(event), payload});
        }
        if (hook_) hook_(event, payload);
    }

    std::vector<Event> events() const {
        std::lock_guard lock(lock_);
        return events_;
    }

    // The "fraction" of every event, in order.
    std::vector<double> fractions() const {
        std::vector<double> out;
        for (const auto& e : events()) out.push_back(e.payload.value("fraction", -1.0));
        return out;
    }

    // The "stage" of every event, in order.
    std::vector<std::string> stages() const {
        std::vector<std::string> out;
        for (const auto& e : events()) out.push_back(e.payload.value("stage", std::string()));
        return out;
    }

private:
    Hook hook_;
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

}  // namespace orvane::testing
