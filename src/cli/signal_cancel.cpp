#include "cli/signal_cancel.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace orvane::cli {

namespace {

sigset_t cancel_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

SignalCancel::SignalCancel(ConvertState& state, std::string id) : SignalCancel(state) { watch(id); }

SignalCancel::SignalCancel(ConvertState& state) : state_(&state) { start(); }

SignalCancel::SignalCancel(std::function<void()> cancel) : cancel_(std::move(cancel)) { start(); }
SignalCancel::SignalCancel(ConvertState& state, std::function<void()> cancel)
    : state_(&state), cancel_(std::move(cancel)) {
    start();
}

void SignalCancel::start() {
    const sigset_t set = cancel_signals();
    if (int e = pthread_sigmask(SIG_BLOCK, &set, nullptr)) throw std::system_error(e, std::generic_category());
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (signal_fd_ < 0 || stop_fd_ < 0) {
        const int e = errno;
        if (signal_fd_ >= 0) close(signal_fd_);
        if (stop_fd_ >= 0) close(stop_fd_);
        throw std::system_error(e, std::generic_category(), "signal watcher");
    }
    watcher_ = std::thread([this] { wait_for_signals(); });
}

SignalCancel::~SignalCancel() {
    const std::uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof one);
    watcher_.join();
    close(signal_fd_);
    close(stop_fd_);
}

void SignalCancel::watch(const std::string& id) {
    std::lock_guard guard(ids_lock_);
    ids_.insert(id);
}

void SignalCancel::unwatch(const std::string& id) {
    std::lock_guard guard(ids_lock_);
    ids_.erase(id);
}

void SignalCancel::renew() noexcept {
    if (signalled_.load()) cancel_watched();
}

void SignalCancel::cancel_watched() noexcept {
    try {
        if (cancel_) cancel_();
        std::lock_guard guard(ids_lock_);
        if (state_ != nullptr) {
            for (const std::string& id : ids_) cancel_file(*state_, id);
        }
    } catch (...) {
        // Out of memory: the signal's own cancellation stands.
    }
}

void SignalCancel::wait_for_signals() {
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents != 0) {
            signalfd_siginfo info;
            if (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                signalled_.store(true);
                cancel_watched();
            }
        }
    }
}

}  // namespace orvane::cli
