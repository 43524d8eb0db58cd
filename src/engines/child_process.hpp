#pragma once
// One engine process: started from its full path with an argument list (no
// shell), the application's environment with overrides on top, standard
// output and standard error on pipes. Each engine leads a process group of
// its own, so that it is killed together with whatever it starts, and gets
// SIGKILL from the system when the thread that started it ends, so that it
// never outlives us, not even a SIGKILL of the application.
//
// That signal is tied to the starting *thread*, not to the process: an engine
// must be started by the thread that waits for it (or by one that lives at
// least as long). Every runner starts and waits on its calling thread.
//
// The owner waits for it; a child that was never waited for is killed with
// its group and reaped when its owner goes away.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/system_error.hpp"
#include "base/unique_fd.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

enum class ChildStdin { inherit, null };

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

    // The engine's process id, which is also the id of its process group.
    pid_t pid() const { return pid_; }
    // The read ends of the two pipes; each can be taken once.
    UniqueFd take_stdout() { return std::move(stdout_); }
    UniqueFd take_stderr() { return std::move(stderr_); }
    // A descriptor of its own that turns readable once the engine process
    // itself has exited (a pidfd); empty where the system offers none.
    UniqueFd exit_watch() const;

    // Waits for the engine to exit, kills what is left of its process group
    // (while the exited engine still holds the group's id), then reaps it.
    // Answers the wait status, or the errno of a failed wait. Either way the
    // child counts as gone afterwards.
    std::expected<int, int> wait();
    // SIGKILL to the engine's whole process group, unless it has been reaped.
    void kill();

private:
    ChildProcess(pid_t pid, UniqueFd out, UniqueFd err, UniqueFd exit)
        : pid_(pid), stdout_(std::move(out)), stderr_(std::move(err)), exit_(std::move(exit)) {}

    pid_t pid_ = -1;
    UniqueFd stdout_;
    UniqueFd stderr_;
    UniqueFd exit_;
};

// The environment a child starts with: `base` ("NAME=value" entries) without
// the names that `envs` sets, then `envs` (a later pair wins over an earlier
// one of the same name).
std::vector<std::string> child_environment(char** base, const Envs& envs);

}  // namespace orvane
