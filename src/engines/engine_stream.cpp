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

bool EngineStream::wait_readable() {
    for (;;) {
        pollfd fds[2] = {{pipe_.get(), POLLIN, 0}, {exit_.get(), POLLIN, 0}};
        const nfds_t count = exited_ || !exit_ ? 1 : 2;
        const int ready = ::poll(fds, count, exited_ ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;  // the read reports what is wrong
        }
        if (fds[0].revents != 0) return true;
        if (exited_) return false;
        if (count == 2 && fds[1].revents != 0) {
            exited_ = true;
            const int capacity = ::fcntl(pipe_.get(), F_GETPIPE_SZ);
            left_after_exit_ = capacity > 0 ? static_cast<std::size_t>(capacity) : kDefaultCapacity;
        }
    }
}

ssize_t EngineStream::read(char* buffer, std::size_t size) {
    if (!pipe_) return 0;
    if (!wait_readable()) return 0;
    if (exited_) {
        if (left_after_exit_ == 0) return 0;
        size = std::min(size, left_after_exit_);
    }
    for (;;) {
        const ssize_t n = ::read(pipe_.get(), buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0 && exited_) left_after_exit_ -= static_cast<std::size_t>(n);
        return n;
    }
}

}  // namespace orvane
