#include "base/work_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/path_text.hpp"
#include "base/system_error.hpp"
#include "base/utf8.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarker = ".__tmp.";
constexpr std::size_t kRandomLength = 6;
// Room for the marker and the random part within a file name's 255 bytes.
constexpr std::size_t kLongestStem = 200;

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The stem cut to kLongestStem bytes, never inside a UTF-8 character.
std::string_view short_stem(std::string_view stem) {
    if (stem.size() <= kLongestStem) return stem;
    std::size_t end = kLongestStem;
    while (end > 0 && is_utf8_continuation(stem[end])) --end;
    return stem.substr(0, end);
}

fs::path folder_or_current(const fs::path& dir) { return dir.empty() ? fs::path(".") : dir; }

std::string creation_error(const fs::path& dir, int error) {
    return "couldn't create a work folder in \u201C" + path_text(folder_or_current(dir)) +
           "\u201D: " + system_error_text(error);
}

// Opens a folder without following a link at its last component.
UniqueFd open_folder(const fs::path& dir) {
    return UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The lock file, created under a passing name and locked before it gets its
// own name: a lock file that can be found is always locked by a live run
// or by nobody at all.
std::expected<UniqueFd, int> create_lock(int folder) {
    constexpr const char* kNew = ".orvane-work.lock.new";
    UniqueFd lock(::openat(folder, kNew, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) return std::unexpected(errno);
    if (::flock(lock.get(), LOCK_EX) != 0 ||
        ::renameat(folder, kNew, folder, std::string(kWorkFolderLock).c_str()) != 0) {
        return std::unexpected(errno);
    }
    return lock;
}

bool owned_with_mode(const struct stat& info, mode_t type, mode_t mode) {
    return (info.st_mode & S_IFMT) == type && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == mode;
}

// The lock file of a work folder, locked by us, when the folder at `path` is
// one of ours that no live run holds; nothing otherwise.
UniqueFd lock_if_abandoned(const fs::path& path) {
    UniqueFd folder = open_folder(path);
    struct stat info{};
    if (!folder || ::fstat(folder.get(), &info) != 0 || !owned_with_mode(info, S_IFDIR, 0700)) {
        return {};
    }
    const std::string lock_name(kWorkFolderLock);
    UniqueFd lock(::openat(folder.get(), lock_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat lock_info{};
    if (!lock || ::fstat(lock.get(), &lock_info) != 0 ||
        !owned_with_mode(lock_info, S_IFREG, 0600) ||
        ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return {};
    }
    // Another run may have removed the folder between our open and our lock.
    struct stat now{};
    if (::fstatat(folder.get(), lock_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_ino != lock_info.st_ino || now.st_dev != lock_info.st_dev) {
        return {};
    }
    return lock;
}

}  // namespace

std::expected<WorkFolder, std::string> WorkFolder::create(const fs::path& dir,
                                                          std::string_view stem) {
    remove_abandoned_work_folders(dir);
    std::string pattern = (dir / (std::string(short_stem(stem)) + std::string(kMarker) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(creation_error(dir, errno));
    fs::path path(pattern);
    UniqueFd folder = open_folder(path);
    int error = folder ? 0 : errno;
    std::expected<UniqueFd, int> lock = std::unexpected(error);
    if (folder && ::fchmod(folder.get(), 0700) != 0) lock = std::unexpected(errno);
    else if (folder) lock = create_lock(folder.get());
    if (!lock) {
        std::error_code ec;
        fs::remove_all(path, ec);
        return std::unexpected(creation_error(dir, lock.error()));
    }
    return WorkFolder(std::move(path), std::move(*lock));
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
    other.path_.clear();
}

void WorkFolder::remove() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    path_.clear();
    lock_.reset();
}

bool is_work_folder_name(std::string_view name) {
    if (name.size() < kMarker.size() + kRandomLength) return false;
    const std::string_view tail = name.substr(name.size() - kRandomLength);
    const std::string_view marker =
        name.substr(name.size() - kRandomLength - kMarker.size(), kMarker.size());
    for (char c : tail) {
        if (!is_ascii_alnum(c)) return false;
    }
    return marker == kMarker;
}

bool is_work_folder(const fs::directory_entry& entry) {
    if (!is_work_folder_name(entry.path().filename().native())) return false;
    std::error_code ec;
    if (!entry.is_directory(ec) || entry.is_symlink(ec)) return false;
    return fs::is_regular_file(fs::symlink_status(entry.path() / kWorkFolderLock, ec));
}

void remove_abandoned_work_folders(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(folder_or_current(dir), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!is_work_folder_name(it->path().filename().native())) continue;
        // Held while the folder goes, so no other run takes it for its own.
        UniqueFd lock = lock_if_abandoned(it->path());
        if (!lock) continue;
        std::error_code removal;
        fs::remove_all(it->path(), removal);
    }
}

}  // namespace orvane
