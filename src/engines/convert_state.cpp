#include "engines/convert_state.hpp"

#include <signal.h>

namespace orvane {

void ConvertState::register_running(const std::string& id, pid_t group) {
    std::lock_guard lock(running_lock_);
    running_[id].insert(group);
}

bool ConvertState::remove_running(const std::string& id, pid_t group) {
    std::lock_guard lock(running_lock_);
    auto entry = running_.find(id);
    if (entry == running_.end() || entry->second.erase(group) == 0) return false;
    if (entry->second.empty()) running_.erase(entry);
    return true;
}

void ConvertState::kill_running(const std::string& id) {
    std::lock_guard lock(running_lock_);
    auto entry = running_.find(id);
    if (entry == running_.end()) return;
    // A group id of 1 or below would signal init's group or every process.
    for (pid_t group : entry->second) {
        if (group > 1) ::kill(-group, SIGKILL);
    }
}

void ConvertState::add_cancelled(const std::string& id) {
    std::lock_guard lock(cancelled_lock_);
    cancelled_.insert(id);
}

bool ConvertState::is_cancelled(const std::string& id) {
    std::lock_guard lock(cancelled_lock_);
    return cancelled_.contains(id);
}

void ConvertState::clear_cancelled(const std::string& id) {
    std::lock_guard lock(cancelled_lock_);
    cancelled_.erase(id);
}

void cancel_file(ConvertState& state, const std::string& id) {
    state.add_cancelled(id);
    state.kill_running(id);
}

}  // namespace orvane
