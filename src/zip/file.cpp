#include "zip/file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "base/system_error.hpp"

namespace orvane::zip {
namespace {

std::expected<UniqueFd, std::string> open_with(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    return UniqueFd(fd);
}

}  // namespace

std::expected<UniqueFd, std::string> open_file(const std::filesystem::path& path) {
    return open_with(path, O_RDONLY);
}

std::expected<UniqueFd, std::string> open_file_read_write(const std::filesystem::path& path) {
    return open_with(path, O_RDWR);
}

std::expected<UniqueFd, std::string> create_file(const std::filesystem::path& path) {
    return open_with(path, O_RDWR | O_CREAT | O_TRUNC);
}

}  // namespace orvane::zip
