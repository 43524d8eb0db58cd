#include "tilesets/read_root_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.hpp"

namespace orvane::tiles3d {

std::expected<std::string, std::string> read_root_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(std::string(std::strerror(errno)));
    std::string bytes;
    char piece[65536];
    while (true) {
        const ssize_t got = ::read(fd.get(), piece, sizeof piece);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (got == 0) return bytes;
        if (bytes.size() + static_cast<std::size_t>(got) > kRootFileCap) {
            return std::unexpected("the file is larger than 1 GiB");
        }
        bytes.append(piece, static_cast<std::size_t>(got));
    }
}

}  // namespace orvane::tiles3d
