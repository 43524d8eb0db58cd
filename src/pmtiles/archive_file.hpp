#pragma once
// The file an archive is written into: "<target>.part" beside the target,
// written front to back through a buffer, then flushed to the disk and
// renamed over the target. Until commit() it is removed when its owner goes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/unique_fd.hpp"

namespace orvane::pmtiles {

class ArchiveFile {
public:
    static std::expected<ArchiveFile, std::string> create(const std::filesystem::path& target);

    ArchiveFile(ArchiveFile&& other) noexcept;
    ArchiveFile& operator=(ArchiveFile&&) = delete;
    ~ArchiveFile();

    // Appends; the buffer is written out when `pending()` grows past 4 MiB.
    std::string& pending() { return buffer_; }
    std::expected<void, std::string> write(std::string_view bytes);
    std::expected<void, std::string> flush_if_full();
    // Writes what is pending.
    std::expected<void, std::string> flush();
    // Writes `bytes` at `at`, past what was appended; thread-safe (for
    // parts of the file written at once), unbuffered.
    std::expected<void, std::string> write_at(std::string_view bytes, std::uint64_t at);
    // Writes what is pending, syncs the file, renames it over the target and
    // syncs the folder.
    std::expected<void, std::string> commit();

private:
    ArchiveFile(std::filesystem::path target, std::filesystem::path part, UniqueFd fd)
        : target_(std::move(target)), part_(std::move(part)), fd_(std::move(fd)) {}

    std::filesystem::path target_, part_;
    UniqueFd fd_;
    std::string buffer_;
    std::uint64_t written_ = 0;  // bytes in the file
    bool committed_ = false;
};

}  // namespace orvane::pmtiles
