#include "zip/background_check.hpp"

#include <algorithm>

namespace orvane::zip {

BackgroundCheck::BackgroundCheck(const Reader& reader, std::vector<const Entry*> entries,
                                 std::function<bool()> cancelled, unsigned threads)
    : reader_(reader), entries_(std::move(entries)), cancelled_(std::move(cancelled)) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 9u) - 1;
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, entries_.size()));
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

BackgroundCheck::~BackgroundCheck() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
}

void BackgroundCheck::run() {
    const DataSink nowhere = [this](std::string_view) -> std::expected<void, std::string> {
        if (stop_ || (cancelled_ && cancelled_())) return std::unexpected("cancelled");
        return {};
    };
    while (!stop_ && !failed_) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= entries_.size()) return;
        auto checked = reader_.stream(*entries_[i], nowhere);
        if (checked) continue;
        std::lock_guard lock(mutex_);
        if (!first_failure_ || i < first_failure_->first) first_failure_.emplace(i, checked.error());
        failed_ = true;
    }
}

std::expected<void, std::string> BackgroundCheck::wait() {
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    if (first_failure_) return std::unexpected(first_failure_->second);
    if (next_.load() < entries_.size() && cancelled_ && cancelled_()) return std::unexpected("cancelled");
    return {};
}

}  // namespace orvane::zip
