#include "cli/stdout_events.hpp"

#include <cstdio>
#include <string>

namespace orvane::cli {

namespace {

// JSON text with any invalid UTF-8 replaced.
std::string json_line(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void StdoutEvents::deliver(std::string_view, const nlohmann::ordered_json& payload) noexcept {
    print_line(payload);
}

void StdoutEvents::print_line(const nlohmann::ordered_json& value) noexcept {
    try {
        const std::string line = json_line(value) + "\n";
        std::lock_guard guard(lock_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    } catch (...) {
    }
}

}  // namespace orvane::cli
