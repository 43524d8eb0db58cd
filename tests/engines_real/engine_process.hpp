#pragma once
// Starts an installed engine the way the application does (full path,
// argument list, environment overrides on top of ours) but without the
// application's runner, so these tests depend only on the engines.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engines/engine_paths.hpp"

namespace orvane::engines_test {

struct Finished {
    int status = -1;  // raw wait status
    std::string out;
    std::string err;

    bool ok() const;
    // Exit status, standard output and standard error, for failure messages.
    std::string describe() const;
};

// A started engine whose standard input is a pipe that is kept open and never
// written to, so a tool reading it waits. Killed and reaped if still running
// when it goes away.
class Started {
public:
    Started(pid_t pid, int stdin_fd) : pid_(pid), stdin_fd_(stdin_fd) {}
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started();

    pid_t pid() const { return pid_; }
    // Waits for the process and answers its raw wait status.
    int wait();

private:
    pid_t pid_;
    int stdin_fd_;
    bool reaped_ = false;
};

// Runs to completion with standard input from /dev/null, in `cwd` when given.
Finished run_engine(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const Envs& envs, const std::filesystem::path& cwd = {});

// Starts with standard input on a pipe and both outputs to /dev/null.
Started start_engine(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const Envs& envs);

}  // namespace orvane::engines_test
