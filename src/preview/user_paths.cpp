#include "preview/user_paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include "base/ascii_case.hpp"

namespace orvane::preview {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) { return "\u201c" + path + "\u201d"; }

std::string not_allowed(const std::string& path) {
    return "this file was not dropped, chosen or written here, so it cannot be previewed: " + quoted(path);
}

bool inside(const fs::path& path, const fs::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

std::string new_token() {
    static thread_local std::random_device device;
    std::array<std::uint32_t, 4> words{};
    for (auto& w : words) w = device();
    std::string token;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::uint32_t w : words) {
        for (int shift = 28; shift >= 0; shift -= 4) token += kHex[(w >> shift) & 0xf];
    }
    return token;
}

// Closes the descriptor on every path.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void UserPaths::grant(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error) return;
    if (ascii_lower(path.filename().string()) == "tileset.json") canonical = canonical.parent_path();
    std::lock_guard guard(lock_);
    granted_.insert(canonical);
}

std::optional<fs::path> UserPaths::find(const std::string& path) const {
    if (path.empty() || !fs::path(path).is_absolute()) return std::nullopt;
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error) return std::nullopt;
    std::lock_guard guard(lock_);
    for (const auto& root : granted_) {
        if (inside(canonical, root)) return canonical;
    }
    return std::nullopt;
}

std::expected<fs::path, std::string> UserPaths::allowed(const std::string& path) const {
    if (auto canonical = find(path)) return *canonical;
    return std::unexpected(not_allowed(path));
}

std::expected<std::string, std::string> UserPaths::open(const std::string& path) {
    auto canonical = allowed(path);
    if (!canonical) return std::unexpected(canonical.error());
    struct stat info {};
    if (::stat(canonical->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected("only a file can be read for a preview: " + quoted(path));
    }
    OpenedFile file{*canonical, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                    static_cast<std::uint64_t>(info.st_size)};
    std::lock_guard guard(lock_);
    for (const auto& [token, opened] : tokens_) {
        if (opened.path == file.path && opened.device == file.device && opened.inode == file.inode) return token;
    }
    std::string token = new_token();
    tokens_.emplace(token, std::move(file));
    return token;
}

std::string UserPaths::keep(std::string bytes) {
    std::lock_guard guard(lock_);
    std::string token = new_token();
    kept_.emplace(token, std::move(bytes));
    return token;
}

std::expected<std::string, std::string> UserPaths::read_range(const std::string& token, std::uint64_t offset,
                                                              std::uint64_t length) const {
    if (length > kMaxRangeBytes) {
        return std::unexpected("read_range: at most " + std::to_string(kMaxRangeBytes) +
                               " bytes can be read at once, not " + std::to_string(length));
    }
    OpenedFile file;
    {
        std::lock_guard guard(lock_);
        if (auto kept = kept_.find(token); kept != kept_.end()) {
            if (offset > kept->second.size()) {
                return std::unexpected("read_range: offset " + std::to_string(offset) +
                                       " lies past the end of the picture (" + std::to_string(kept->second.size()) +
                                       " bytes)");
            }
            return kept->second.substr(offset, length);
        }
        auto it = tokens_.find(token);
        if (it == tokens_.end()) return std::unexpected("read_range: unknown file token: " + token);
        file = it->second;
    }
    Descriptor d{::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    struct stat info {};
    if (d.fd < 0 || ::fstat(d.fd, &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != file.device ||
        static_cast<std::uint64_t>(info.st_ino) != file.inode) {
        return std::unexpected("read_range: the file is no longer the one opened for the preview: " +
                               quoted(file.path.string()));
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (offset > size) {
        return std::unexpected("read_range: offset " + std::to_string(offset) + " lies past the end of " +
                               quoted(file.path.string()) + " (" + std::to_string(size) + " bytes)");
    }
    std::string bytes(std::min(length, size - offset), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pread(d.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            return std::unexpected("read_range: cannot read " + quoted(file.path.string()) + ": " +
                                   std::strerror(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace orvane::preview
