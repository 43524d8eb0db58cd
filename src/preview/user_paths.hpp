#pragma once
// The files the page may look into for a preview: paths the native side saw
// arrive from the user (window drops, chooser answers) and the outputs that
// conversions of this run wrote. A path is allowed when its canonical form is
// one of them or lies inside an allowed folder; nothing else is ever read.
//
// A file that is opened for reading gets a token bound to that file (device
// and inode): the page reads byte ranges through the token only, and a token
// whose path names another file by now (replaced, or a link swapped in) is
// refused. Safe to use from any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::preview {

// The largest byte range one read answers.
inline constexpr std::uint64_t kMaxRangeBytes = 4ull << 20;

struct OpenedFile {
    std::filesystem::path path;  // canonical
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
};

class UserPaths {
public:
    // Remembers `path` (made absolute and canonical; a path that does not
    // exist is ignored). A tileset.json stands for the folder that holds it.
    void grant(const std::filesystem::path& path);

    // The canonical form of `path` when it is allowed, else nothing.
    std::optional<std::filesystem::path> find(const std::string& path) const;

    // The canonical form of `path` when it is allowed, else the sentence
    // that refuses it.
    std::expected<std::filesystem::path, std::string> allowed(const std::string& path) const;

    // A token for the allowed regular file `path`, or the refusal.
    std::expected<std::string, std::string> open(const std::string& path);

    // A token for bytes made here for the page (a rendered picture), kept in
    // memory so that nothing is left on disk.
    std::string keep(std::string bytes);

    // Up to `length` bytes of the token's file from `offset` (fewer at its
    // end), or the sentence that refuses the read.
    std::expected<std::string, std::string> read_range(const std::string& token, std::uint64_t offset,
                                                       std::uint64_t length) const;

private:
    mutable std::mutex lock_;
    std::set<std::filesystem::path> granted_;
    std::map<std::string, OpenedFile> tokens_;
    std::map<std::string, std::string> kept_;
};

}  // namespace orvane::preview
