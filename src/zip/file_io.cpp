#include "zip/file_io.hpp"

#include <unistd.h>

#include <cerrno>

#include "base/system_error.hpp"

namespace orvane::zip {

std::expected<std::size_t, std::string> read_some_at(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, p + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(with_system_error("read failed", errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::expected<void, std::string> read_at(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    auto n = read_some_at(fd, buffer, length, offset);
    if (!n) return std::unexpected(n.error());
    if (*n < length) return std::unexpected("unexpected end of file");
    return {};
}

std::expected<void, std::string> write_at(int fd, const void* buffer, std::size_t length,
                                          std::uint64_t offset) {
    const auto* p = static_cast<const char*>(buffer);
    while (length > 0) {
        ssize_t n = ::pwrite(fd, p, length, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(with_system_error("write failed", errno));
        }
        if (n == 0) return std::unexpected(with_system_error("write failed", ENOSPC));
        p += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

std::string with_system_error(const std::string& text, int error) {
    return text + ": " + system_error_text(error);
}

std::string quoted(std::string_view name) {
    return "\u201C" + std::string(name) + "\u201D";
}

}  // namespace orvane::zip
