#include "engines/engine_groups.hpp"

#include <signal.h>

#include <mutex>
#include <set>

namespace orvane {

namespace {

struct EngineGroups {
    std::mutex lock;
    std::set<pid_t> live;
    bool ending = false;
};

// Never destroyed: engines may still be reaped by threads that outlive
// static destruction at exit.
EngineGroups& groups() {
    static EngineGroups* const all = new EngineGroups;
    return *all;
}

}  // namespace

bool add_engine_group(pid_t group) {
    EngineGroups& all = groups();
    std::lock_guard hold(all.lock);
    if (all.ending) return false;
    all.live.insert(group);
    return true;
}

void remove_engine_group(pid_t group) {
    EngineGroups& all = groups();
    std::lock_guard hold(all.lock);
    all.live.erase(group);
}

void kill_all_engines() {
    EngineGroups& all = groups();
    std::lock_guard hold(all.lock);
    all.ending = true;
    // A group id of 1 or below would signal init's group or every process.
    for (pid_t group : all.live) {
        if (group > 1) ::kill(-group, SIGKILL);
    }
}

}  // namespace orvane
