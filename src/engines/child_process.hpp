#pragma once
// One engine process: started from its full path with an argument list (no
// shell), the application's environment with overrides on top, standard
// output and standard error on pipes. The owner waits for it; a child that
// was never waited for is killed and reaped when its owner goes away.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/engine_paths.hpp"
#include "engines/unique_fd.hpp"

namespace orvane {

enum class ChildStdin { inherit, null };

// Text for a system error number, as strerror words it.
std::string system_error_text(int error);

class ChildProcess {
public:
    // The error is the errno of the failure.
    static std::expected<ChildProcess, int> spawn(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args,
                                                  const Envs& envs, ChildStdin stdin_mode);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // The read ends of the two pipes; each can be taken once.
    UniqueFd take_stdout() { return std::move(stdout_); }
    UniqueFd take_stderr() { return std::move(stderr_); }

    // Waits for the exit and answers the wait status, or the errno of a failed
    // wait. Either way the child counts as gone afterwards.
    std::expected<int, int> wait();
    // SIGKILL, unless the child has already been waited for.
    void kill();

private:
    ChildProcess(pid_t pid, UniqueFd out, UniqueFd err)
        : pid_(pid), stdout_(std::move(out)), stderr_(std::move(err)) {}

    pid_t pid_ = -1;
    UniqueFd stdout_;
    UniqueFd stderr_;
};

// The environment a child starts with: `base` ("NAME=value" entries) without
// the names that `envs` sets, then `envs` (a later pair wins over an earlier
// one of the same name).
std::vector<std::string> child_environment(char** base, const Envs& envs);

}  // namespace orvane
