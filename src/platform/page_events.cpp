#include "platform/page_events.hpp"

#include <glib.h>

#include <algorithm>

#include "platform/bridge_script.hpp"

namespace orvane::platform {

PageEvents::PageEvents(WebKitWebView* view) : view_(view) { g_object_ref(view_); }

PageEvents::~PageEvents() {
    std::lock_guard guard(lock_);
    if (idle_source_ != 0) g_source_remove(idle_source_);
    g_object_unref(view_);
}

void PageEvents::deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept {
    try {
        // Serialised here, on the sender's thread; invalid UTF-8 in a path
        // becomes U+FFFD rather than failing the event.
        nlohmann::ordered_json entry = nlohmann::ordered_json::array({std::string(event), payload});
        std::string text = entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(text));
        schedule_locked();
    } catch (...) {
    }
}

void PageEvents::schedule_locked() {
    if (scheduled_ || !ready_) return;
    scheduled_ = true;
    // The first event after a quiet spell goes out at the loop's next idle
    // moment; a burst is gathered into one delivery per frame, since every
    // script evaluation costs the page far more than a bigger batch does.
    auto since = std::chrono::steady_clock::now() - last_flush_;
    if (since >= kFrameInterval) {
        idle_source_ = g_idle_add(reinterpret_cast<GSourceFunc>(&PageEvents::flush_idle), this);
    } else {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kFrameInterval - since).count();
        idle_source_ = g_timeout_add(static_cast<guint>(std::max<long>(1, wait)),
                                     reinterpret_cast<GSourceFunc>(&PageEvents::flush_idle), this);
    }
}

int PageEvents::flush_idle(void* self) {
    auto* events = static_cast<PageEvents*>(self);
    {
        std::lock_guard guard(events->lock_);
        events->idle_source_ = 0;
    }
    events->flush();
    return G_SOURCE_REMOVE;
}

void PageEvents::set_ready(bool ready) {
    {
        std::lock_guard guard(lock_);
        ready_ = ready;
        if (!ready) return;
        if (queue_.empty()) return;
    }
    flush();
}

void PageEvents::flush() {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> batch;
    {
        std::lock_guard guard(lock_);
        if (idle_source_ != 0) {  // flushed early, before a command's answer
            g_source_remove(idle_source_);
            idle_source_ = 0;
        }
        scheduled_ = false;
        if (!ready_ || queue_.empty()) return;
        batch.swap(queue_);
    }
    // The batch travels as one JSON text inside a string literal: the page's
    // JSON.parse reads it several times faster than the script parser reads
    // the same data written as an array literal.
    std::size_t length = 2;
    for (const auto& item : batch) length += item.size() + 1;
    std::string array;
    array.reserve(length);
    array.push_back('[');
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i) array.push_back(',');
        array.append(batch[i]);
    }
    array.push_back(']');
    std::string script = std::string(kDeliverFunction) + "(JSON.parse(" + nlohmann::json(std::move(array)).dump() + "));";
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    auto spent = std::chrono::steady_clock::now() - start;
    std::lock_guard guard(lock_);
    last_flush_ = start;
    stats_.flushes += 1;
    stats_.events += batch.size();
    stats_.main_thread_time += std::chrono::duration_cast<std::chrono::nanoseconds>(spent);
}

PageEvents::Stats PageEvents::stats() const {
    std::lock_guard guard(lock_);
    return stats_;
}

}  // namespace orvane::platform
