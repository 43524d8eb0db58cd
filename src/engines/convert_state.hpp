#pragma once
// The one piece of shared native state: the running engine process groups of
// each job and the set of cancelled job ids, each behind its own lock. Every
// method takes exactly one lock for one operation; none takes both.
//
// A job may run several engines at once, so each registration is one
// (job id, process group) pair; cancelling a job kills all of its groups.

#include <sys/types.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace orvane {

class ConvertState {
public:
    // running: an engine's process group, whose id is the engine's process id
    void register_running(const std::string& id, pid_t group);
    bool remove_running(const std::string& id, pid_t group);  // false when not registered
    void kill_running(const std::string& id);  // SIGKILL to each of the job's groups, errors ignored

    // cancelled
    void add_cancelled(const std::string& id);
    bool is_cancelled(const std::string& id);
    void clear_cancelled(const std::string& id);

private:
    std::mutex running_lock_;
    std::map<std::string, std::set<pid_t>> running_;
    std::mutex cancelled_lock_;
    std::set<std::string> cancelled_;
};

// The cancel_file command: mark the job cancelled, then kill its running
// engines with everything they started. Never fails; unknown ids are
// accepted silently.
void cancel_file(ConvertState& state, const std::string& id);

}  // namespace orvane
