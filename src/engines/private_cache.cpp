#include "engines/private_cache.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppFolder = "orvane-tile-converter";

std::optional<fs::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> cache_home() {
    if (auto xdg = absolute_variable("XDG_CACHE_HOME")) return xdg;
    if (auto home = absolute_variable("HOME")) return *home / ".cache";
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        return fs::path(entry->pw_dir) / ".cache";
    }
    return std::nullopt;
}

bool others_can_write(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A folder above the cache: nobody but root and this user may rename or
// replace what lies in it.
bool safe_ancestor(const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) return false;
    return !others_can_write(info) || (info.st_mode & S_ISVTX) != 0;
}

// One of the application's own folders: this user's, closed to everyone else.
bool own_private_folder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool safe_content(const fs::path& folder) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    if (error) return false;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) return false;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) return false;
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return false;
        if (info.st_uid != ::geteuid() || others_can_write(info)) return false;
    }
    return !error;
}

// Makes `folder` (mode 0700) when it is missing; answers its state.
bool stat_or_make(const fs::path& folder, struct stat& info) {
    if (::lstat(folder.c_str(), &info) == 0) return true;
    if (errno != ENOENT) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::lstat(folder.c_str(), &info) == 0;
}

}  // namespace

std::optional<fs::path> private_cache_folder(std::string_view name) {
    const auto home = cache_home();
    if (!home) return std::nullopt;
    // Folders above the cache home are checked as they are; the cache home
    // itself (~/.cache) may be made here, and may be a link (resolved first).
    std::error_code error;
    fs::path base = home->lexically_normal();
    if (base.has_filename() == false) base = base.parent_path();
    fs::path resolved = fs::weakly_canonical(base, error);
    if (error) return std::nullopt;
    fs::path walked = "/";
    struct stat info {};
    for (const auto& part : resolved.relative_path()) {
        walked /= part;
        if (!stat_or_make(walked, info) || !safe_ancestor(info)) return std::nullopt;
    }
    if (::lstat("/", &info) != 0 || !safe_ancestor(info)) return std::nullopt;
    fs::path folder = resolved;
    for (std::string_view part : {kAppFolder, name}) {
        folder /= part;
        if (!stat_or_make(folder, info) || !own_private_folder(info)) return std::nullopt;
    }
    if (!safe_content(folder)) return std::nullopt;
    return folder;
}

}  // namespace orvane
