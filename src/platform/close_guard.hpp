#pragma once
// Closing the window while conversions run: the user is asked first ("2
// conversions are running. Stop them and close?"); stopping cancels each
// one and the window goes once all have ended, so that every conversion has
// removed its work files. Without running conversions the window closes at
// once.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engines/convert_state.hpp"
#include "platform/shell_window.hpp"

namespace orvane::platform {

// The ids of the conversions under way; used from any thread.
class RunningJobs {
public:
    void add(const std::string& id);
    void remove(const std::string& id);
    std::vector<std::string> ids() const;

private:
    mutable std::mutex lock_;
    std::multiset<std::string> ids_;
};

// The question's text: "1 conversion is running. Stop it and close?".
std::string close_question(std::size_t running);

// Asks on the window's close while `jobs` has conversions; `state` cancels them.
void install_close_guard(ShellWindow& window, RunningJobs& jobs, ConvertState& state);

}  // namespace orvane::platform
