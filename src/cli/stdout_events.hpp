#pragma once
// Events of the command-line tool: each payload becomes one JSON line on
// standard output, flushed at once so that a reader sees progress as it
// happens. Safe to call from any thread.

#include <mutex>

#include "base/event_sink.hpp"

namespace orvane::cli {

class StdoutEvents : public EventSink {
public:
    void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept override;
    // One more line (the final answer), kept in order with the events.
    void print_line(const nlohmann::ordered_json& value) noexcept;

private:
    std::mutex lock_;
};

}  // namespace orvane::cli
