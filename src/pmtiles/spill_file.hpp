#pragma once
// A file without a name in the work folder that the writer's runs are set
// aside in: each run takes a region of its own (taken under no lock, so
// producers write their runs side by side), read back at the end. It
// vanishes with its descriptor, whatever ends the process.

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>

#include "base/unique_fd.hpp"

namespace orvane::pmtiles {

class SpillFile {
public:
    explicit SpillFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Writes `parts` one after another into a region of their own; where it
    // starts. Thread-safe. Fails with the system's text.
    std::expected<std::uint64_t, std::string> write_run(std::span<const iovec> parts, std::uint64_t length);

    // Reads up to `length` bytes at `at`; how many there were.
    std::expected<std::size_t, std::string> read(char* data, std::size_t length, std::uint64_t at) const;

private:
    std::expected<int, std::string> descriptor();

    const std::filesystem::path folder_;
    std::once_flag opened_;
    std::string open_error_;
    UniqueFd fd_;
    std::atomic<std::uint64_t> end_{0};
};

// The lane of the calling thread among `lanes`: the threads are dealt out
// in turn as they first ask, so that producers seldom share one.
std::size_t this_thread_lane(std::size_t lanes);

}  // namespace orvane::pmtiles
