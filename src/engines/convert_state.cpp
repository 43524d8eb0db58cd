#include "engines/convert_state.hpp"

#include <signal.h>

namespace orvane {

void ConvertState::register_running(const std::string& id, pid_t pid) {
    std::lock_guard lock(running_lock_);
    running_[id] = pid;
}

bool ConvertState::remove_running(const std::string& id) {
    std::lock_guard lock(running_lock_);
    return running_.erase(id) > 0;
}

void ConvertState::kill_running(const std::string& id) {
    std::lock_guard lock(running_lock_);
    auto entry = running_.find(id);
    // A pid of 0 or below would signal a whole process group or every process.
    if (entry != running_.end() && entry->second > 0) ::kill(entry->second, SIGKILL);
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
