#pragma once
// Events for the page: accepted from any thread, queued, and handed to every
// listener of the page in batches, one script evaluation per main-loop turn
// and at most one per frame during a burst. Nothing is delivered before the
// page has said it is ready; events sent earlier are held until then.

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base/event_sink.hpp"

namespace orvane::platform {

class PageEvents final : public EventSink {
public:
    explicit PageEvents(WebKitWebView* view);
    ~PageEvents() override;
    PageEvents(const PageEvents&) = delete;
    PageEvents& operator=(const PageEvents&) = delete;

    // Any thread.
    void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept override;

    // Main thread. A new page load is not ready until it says so.
    void set_ready(bool ready);
    // Main thread: hands everything queued to the page now (when ready).
    void flush();

    struct Stats {
        std::size_t flushes = 0;
        std::size_t events = 0;
        std::chrono::nanoseconds main_thread_time{0};
    };
    Stats stats() const;

private:
    static int flush_idle(void* self);
    void schedule_locked();

    static constexpr std::chrono::milliseconds kFrameInterval{16};

    WebKitWebView* view_;
    mutable std::mutex lock_;
    std::vector<std::string> queue_;  // "[name,payload]" JSON texts
    bool scheduled_ = false;
    unsigned idle_source_ = 0;
    bool ready_ = false;
    std::chrono::steady_clock::time_point last_flush_{};
    Stats stats_;
};

}  // namespace orvane::platform
