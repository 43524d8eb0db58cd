#pragma once
// The one piece of shared native state: running engine processes by job id
// and the set of cancelled job ids, each behind its own lock. Every method
// takes exactly one lock for one operation; none takes both.

#include <sys/types.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace orvane {

class ConvertState {
public:
    // running
    void register_running(const std::string& id, pid_t pid);   // replaces an older entry
    bool remove_running(const std::string& id);                // false when there was none
    void kill_running(const std::string& id);                  // SIGKILL, errors ignored

    // cancelled
    void add_cancelled(const std::string& id);
    bool is_cancelled(const std::string& id);
    void clear_cancelled(const std::string& id);

private:
    std::mutex running_lock_;
    std::map<std::string, pid_t> running_;
    std::mutex cancelled_lock_;
    std::set<std::string> cancelled_;
};

// The cancel_file command: mark the job cancelled, then kill its running engine.
// Never fails; unknown ids are accepted silently.
void cancel_file(ConvertState& state, const std::string& id);

}  // namespace orvane
