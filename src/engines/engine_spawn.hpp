#pragma once
// The start of one engine process, with what posix_spawn cannot give it: a
// process group of its own and a parent-death signal. The child is made with
// clone(CLONE_VM | CLONE_VFORK) on a stack of its own and, until it execs,
// calls only async-signal-safe functions (the calling thread is suspended
// meanwhile and all its signals are blocked, so no handler of ours can run
// in the child's shared memory).

#include <sys/types.h>

#include <expected>

namespace orvane {

struct EngineLaunch {
    const char* program = nullptr;
    char* const* argv = nullptr;  // null-terminated, argv[0] included
    char* const* envp = nullptr;  // null-terminated
    int stdout_fd = -1;           // dup'ed onto 1; above the standard streams
    int stderr_fd = -1;           // dup'ed onto 2; above the standard streams
    bool null_stdin = false;      // /dev/null as standard input, else inherited
};

// The child's process id (also its process group's id), or the errno of what
// failed before or at exec; a child that could not exec has been reaped.
// In the child: caught signals back to their default, SIGPIPE to its
// default, no blocked signals, a new process group, SIGKILL when the calling
// thread ends (checked against the race with an already ended parent).
std::expected<pid_t, int> spawn_engine_process(const EngineLaunch& launch);

}  // namespace orvane
