#pragma once
// One output pipe of an engine, read until its end, or until the engine
// process itself has exited and what was in the pipe by then is read. A
// process the engine started and left behind holding the pipe keeps no
// reader waiting: the engine's own output is all in the pipe when it exits
// (at most the pipe's capacity, or it could not have exited), so after the
// exit the stream ends as soon as the pipe is empty or that much more has
// been read; the runner kills the rest of the process group as it reaps the
// engine.

#include <sys/types.h>

#include <cstddef>

#include "base/unique_fd.hpp"

namespace orvane {

class EngineStream {
public:
    // `exit_watch` turns readable when the engine has exited (see
    // ChildProcess::exit_watch); without one the pipe is read to its end.
    // The pipe is made non-blocking (it is the reader's own end).
    explicit EngineStream(UniqueFd pipe, UniqueFd exit_watch = {});

    // Like read(2): the bytes read, 0 at the end, -1 on a read error (errno
    // set). Interrupted calls are retried.
    ssize_t read(char* buffer, std::size_t size);
    // Closes the pipe (the engine then gets SIGPIPE on writing).
    void close() { pipe_.reset(); }

private:
    // Waits until the pipe has data or its end, or the engine has exited;
    // false when waiting fails.
    bool wait_readable();

    UniqueFd pipe_;
    UniqueFd exit_;
    bool exited_ = false;
    std::size_t left_after_exit_ = 0;  // bytes still to read once exited
};

}  // namespace orvane
