#pragma once
// Reading entries of an archive through on other threads while they are
// copied raw: each is inflated to nothing (or, stored, read through) and its
// size and CRC-32 compared with what the directory declares, so that a raw
// copy of a damaged entry is found before the copy is called good.

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zip/reader.hpp"

namespace orvane::zip {

class BackgroundCheck {
public:
    // Starts checking `entries` (which must outlive this object) of
    // `reader` in their order on up to `threads` threads (0: one less than
    // the cores, at most 8). `cancelled` is asked for every piece of 64 KiB.
    BackgroundCheck(const Reader& reader, std::vector<const Entry*> entries, std::function<bool()> cancelled,
                    unsigned threads = 0);
    ~BackgroundCheck();  // stops the threads and waits for them
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    // Whether a check has failed already (no new checks start then).
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

    // Waits for the checks; the reader's text for the first entry (in the
    // given order) that failed, or "cancelled".
    std::expected<void, std::string> wait();

private:
    void run();

    const Reader& reader_;
    std::vector<const Entry*> entries_;
    std::function<bool()> cancelled_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::optional<std::pair<std::size_t, std::string>> first_failure_;
    std::vector<std::thread> threads_;
};

}  // namespace orvane::zip
