#include "engines/engine_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orvane {

namespace {

constexpr std::size_t kDefaultCapacity = 65536;  // Linux's default pipe size

}  // namespace

EngineStream::EngineStream(UniqueFd pipe, UniqueFd exit_watch)
    : pipe_(std::move(pipe)), exit_(std::move(exit_watch)) {
    // Reads that find the pipe empty come back at once, so that the wait can
    // watch the engine's exit as well; a read with data is one system call.
    if (pipe_) {
        const int flags = ::fcntl(pipe_.get(), F_GETFL);
        if (flags >= 0) ::fcntl(pipe_.get(), F_SETFL, flags | O_NONBLOCK);
    }
}

bool EngineStream::wait_readable() {
    for (;;) {
        pollfd fds[2] = {{pipe_.get(), POLLIN, 0}, {exit_.get(), POLLIN, 0}};
        const nfds_t count = exit_ ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[0].revents != 0) return true;
        if (count == 2 && fds[1].revents != 0) {
            exited_ = true;
            const int capacity = ::fcntl(pipe_.get(), F_GETPIPE_SZ);
            left_after_exit_ = capacity > 0 ? static_cast<std::size_t>(capacity) : kDefaultCapacity;
            return true;
        }
    }
}

ssize_t EngineStream::read(char* buffer, std::size_t size) {
    if (!pipe_) return 0;
    for (;;) {
        if (exited_) {
            if (left_after_exit_ == 0) return 0;
            size = std::min(size, left_after_exit_);
        }
        const ssize_t n = ::read(pipe_.get(), buffer, size);
        if (n > 0) {
            if (exited_) left_after_exit_ -= static_cast<std::size_t>(n);
            return n;
        }
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (exited_) return 0;  // the engine is gone and the pipe is empty
        if (!wait_readable()) return -1;
    }
}

}  // namespace orvane
