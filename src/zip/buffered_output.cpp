#include "zip/buffered_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zip/file_io.hpp"

namespace orvane::zip {
namespace {

bool all_zero(const char* data, std::size_t length) {
    return length > 0 && data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0;
}

}  // namespace

BufferedOutput::BufferedOutput(int fd, std::uint64_t start) : fd_(fd), flushed_(start) {
    buffer_.reserve(capacity);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        regular_ = true;
        file_end_ = static_cast<std::uint64_t>(st.st_size);
    }
}

std::expected<void, std::string> BufferedOutput::put(const char* data, std::size_t length, std::uint64_t at) {
    if (regular_ && at >= file_end_ && length >= capacity && all_zero(data, length)) return {};
    if (auto r = write_at(fd_, data, length, at); !r) return r;
    file_end_ = std::max(file_end_, at + length);
    start_writeback(at, length);
    return {};
}

void BufferedOutput::start_writeback(std::uint64_t at, std::uint64_t length) const {
    // The archive is synced to the disk when it is finished: writing back
    // what is written meanwhile, rather than all of it then, lets the disk
    // work while the copying goes on. Only a hint; nothing waits for it.
    if (regular_) ::sync_file_range(fd_, static_cast<off_t>(at), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

std::expected<void, std::string> BufferedOutput::write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() <= capacity) {
        buffer_.append(bytes);
        return {};
    }
    if (auto r = flush(); !r) return r;
    if (bytes.size() < capacity) {
        buffer_.append(bytes);
        return {};
    }
    if (auto r = put(bytes.data(), bytes.size(), flushed_); !r) return r;
    flushed_ += bytes.size();
    return {};
}

namespace {

constexpr std::uint64_t kernel_chunk = 8u << 20;

bool asked_to_stop(const std::function<bool()>* cancelled) { return cancelled && *cancelled && (*cancelled)(); }

}  // namespace

std::expected<void, std::string> BufferedOutput::write_from(int source, std::uint64_t offset, std::uint64_t length,
                                                            const std::function<bool()>* cancelled) {
    while (length > 0) {
        if (asked_to_stop(cancelled)) return std::unexpected("cancelled");
        if (buffer_.size() == capacity) {
            if (auto r = flush(); !r) return r;
        }
        std::size_t had = buffer_.size();
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, capacity - had));
        buffer_.resize(had + n);
        if (auto r = read_at(source, buffer_.data() + had, n, offset); !r) {
            buffer_.resize(had);
            return r;
        }
        offset += n;
        length -= n;
    }
    return {};
}

std::expected<void, std::string> BufferedOutput::copy_from(int source, std::uint64_t offset, std::uint64_t length,
                                                           const std::function<bool()>* cancelled) {
    if (!regular_) return write_from(source, offset, length, cancelled);
    if (auto r = flush(); !r) return r;
    while (length > 0) {
        if (asked_to_stop(cancelled)) return std::unexpected("cancelled");
        loff_t in = static_cast<loff_t>(offset);
        loff_t out = static_cast<loff_t>(flushed_);
        const auto chunk = static_cast<std::size_t>(std::min(length, kernel_chunk));
        ssize_t n = ::copy_file_range(source, &in, fd_, &out, chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return write_from(source, offset, length, cancelled);
        if (n < 0) return std::unexpected(with_system_error("copy failed", errno));
        if (n == 0) return std::unexpected("unexpected end of file");
        start_writeback(flushed_, static_cast<std::uint64_t>(n));
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
        flushed_ += static_cast<std::uint64_t>(n);
        file_end_ = std::max(file_end_, flushed_);
    }
    return {};
}

std::expected<void, std::string> BufferedOutput::patch(std::uint64_t at, std::string_view bytes) {
    if (at < flushed_) {
        std::size_t in_file = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), flushed_ - at));
        if (auto r = write_at(fd_, bytes.data(), in_file, at); !r) return r;
        file_end_ = std::max(file_end_, at + in_file);
        bytes.remove_prefix(in_file);
        at += in_file;
    }
    if (!bytes.empty()) std::memcpy(buffer_.data() + (at - flushed_), bytes.data(), bytes.size());
    return {};
}

std::expected<void, std::string> BufferedOutput::flush() {
    if (buffer_.empty()) return {};
    if (auto r = put(buffer_.data(), buffer_.size(), flushed_); !r) return r;
    flushed_ += buffer_.size();
    buffer_.clear();
    return {};
}

std::expected<void, std::string> BufferedOutput::end_file() {
    if (auto r = flush(); !r) return r;
    if (!regular_) return {};
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(with_system_error("can't read the archive's size", errno));
    if (static_cast<std::uint64_t>(st.st_size) != flushed_ && ::ftruncate(fd_, static_cast<off_t>(flushed_)) != 0)
        return std::unexpected(with_system_error("setting the archive's size failed", errno));
    return {};
}

}  // namespace orvane::zip
