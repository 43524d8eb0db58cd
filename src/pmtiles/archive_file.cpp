#include "pmtiles/archive_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <system_error>

namespace orvane::pmtiles {

namespace {

// Written out in pieces of 4 MiB, the buffer taken once (tiles are appended
// to it a few hundred bytes at a time).
constexpr std::size_t kFlushAt = 4u << 20;

std::string failed(const char* what, int error) {
    return std::string(what) + ": " + std::generic_category().message(error);
}

}  // namespace

std::expected<ArchiveFile, std::string> ArchiveFile::create(const std::filesystem::path& target) {
    std::filesystem::path part = target;
    part += ".part";
    UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd) return std::unexpected(failed("couldn't create the archive", errno));
    ArchiveFile file(target, std::move(part), std::move(fd));
    file.buffer_.reserve(kFlushAt + (1u << 20));
    return file;
}

ArchiveFile::ArchiveFile(ArchiveFile&& o) noexcept
    : target_(std::move(o.target_)), part_(std::move(o.part_)), fd_(std::move(o.fd_)),
      buffer_(std::move(o.buffer_)), written_(o.written_), committed_(std::exchange(o.committed_, true)) {}

ArchiveFile::~ArchiveFile() {
    if (committed_) return;
    fd_.reset();
    ::unlink(part_.c_str());
}

std::expected<void, std::string> ArchiveFile::flush() {
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    const std::uint64_t start = written_;
    while (left > 0) {
        const ssize_t put = ::write(fd_.get(), data, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(failed("couldn't write the archive", errno));
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    written_ += buffer_.size();
    // Writeback starts now, so that the sync at the end has little left to wait for.
    if (written_ > start) {
        ::sync_file_range(fd_.get(), static_cast<off_t>(start), static_cast<off_t>(written_ - start),
                          SYNC_FILE_RANGE_WRITE);
    }
    buffer_.clear();
    return {};
}

std::expected<void, std::string> ArchiveFile::write_at(std::string_view bytes, std::uint64_t at) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t to = at;
    while (left > 0) {
        const ssize_t put = ::pwrite(fd_.get(), data, left, static_cast<off_t>(to));
        if (put < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(failed("couldn't write the archive", errno));
        }
        if (put == 0) return std::unexpected("couldn't write the archive: nothing was written");
        data += put;
        to += static_cast<std::uint64_t>(put);
        left -= static_cast<std::size_t>(put);
    }
    if (!bytes.empty()) {
        ::sync_file_range(fd_.get(), static_cast<off_t>(at), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
    }
    return {};
}

std::expected<void, std::string> ArchiveFile::write(std::string_view bytes) {
    buffer_.append(bytes);
    return flush_if_full();
}

std::expected<void, std::string> ArchiveFile::flush_if_full() {
    if (buffer_.size() < kFlushAt) return {};
    return flush();
}

std::expected<void, std::string> ArchiveFile::commit() {
    if (auto f = flush(); !f) return f;
    if (::fsync(fd_.get()) != 0) return std::unexpected(failed("couldn't write the archive", errno));
    fd_.reset();  // synced: closing has nothing left to report
    if (::rename(part_.c_str(), target_.c_str()) != 0) {
        return std::unexpected(failed("couldn't put the archive in place", errno));
    }
    committed_ = true;
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return {};
}

}  // namespace orvane::pmtiles
