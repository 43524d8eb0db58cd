#pragma once
// Turns SIGINT and SIGTERM into a cancellation: of every job being watched,
// or of whatever a given function cancels (the inspection's engines). The
// signals are blocked and read from a signalfd by a watcher thread, so no
// work happens in a signal handler. Construct it before any other thread is
// started: threads inherit the blocked mask (engine processes get a clean
// mask from the runner).

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "engines/convert_state.hpp"

namespace orvane::cli {

class SignalCancel {
public:
    explicit SignalCancel(ConvertState& state);
    SignalCancel(ConvertState& state, std::string id);  // watches `id` from the start
    // `cancel` runs at each signal (on the watcher thread) and at each
    // renew() after one (on the caller's thread).
    explicit SignalCancel(std::function<void()> cancel);
    // Both: the watched jobs are cancelled and `cancel` runs.
    SignalCancel(ConvertState& state, std::function<void()> cancel);
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;
    ~SignalCancel();  // stops and joins the watcher

    // Jobs that a signal cancels. A job watched after a signal came is
    // cancelled by the next renew().
    void watch(const std::string& id);
    void unwatch(const std::string& id);

    // Whether a signal arrived (and the cancellation ran).
    bool signalled() const { return signalled_.load(); }

    // Cancels again once a signal has arrived. convert_file clears a
    // job's earlier cancellations as it starts, so a signal that came just
    // before that would otherwise be lost; calling this at every progress
    // event (the first comes before any engine starts) keeps it.
    void renew() noexcept;

private:
    void start();
    void wait_for_signals();
    void cancel_watched() noexcept;

    ConvertState* state_ = nullptr;
    std::mutex ids_lock_;
    std::set<std::string> ids_;
    std::function<void()> cancel_;
    int signal_fd_ = -1;
    int stop_fd_ = -1;
    std::atomic<bool> signalled_{false};
    std::thread watcher_;
};

}  // namespace orvane::cli
