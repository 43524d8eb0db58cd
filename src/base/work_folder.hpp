#pragma once
// A conversion's private work folder. Every temporary file of one conversion
// (the temporary raster and MBTiles, the staging output, the point-cloud work
// folder and whatever an engine writes beside them) lives in a folder made
// fresh for that run next to the output, so the output can be renamed out of
// it atomically and everything else goes with the folder.
//
// The folder is "<stem>.__tmp.XXXXXX" (six random letters or digits), mode
// 0700, and holds a lock file that the run keeps locked (flock) while it
// lives. A folder left by a run that was killed is removed by the next
// conversion into the same folder, but only when it is certainly ours and
// abandoned: the name, a real folder (not a link) of this user with mode
// 0700, our lock file in it, and nobody holding that lock. Anything else,
// however similar its name, is never touched.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/unique_fd.hpp"

namespace orvane {

// The name of the lock file inside every work folder.
inline constexpr std::string_view kWorkFolderLock = ".orvane-work.lock";

class WorkFolder {
public:
    // Removes the abandoned work folders of earlier runs in `dir`, then
    // creates a fresh one for `stem` ("" stands for the current folder).
    // Fails with "couldn't create a work folder in “DIR”: REASON".
    static std::expected<WorkFolder, std::string> create(const std::filesystem::path& dir,
                                                         std::string_view stem);

    WorkFolder(WorkFolder&& other) noexcept;
    WorkFolder& operator=(WorkFolder&&) = delete;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder() { remove(); }

    const std::filesystem::path& path() const { return path_; }
    // `name` inside the folder.
    std::filesystem::path file(std::string_view name) const { return path_ / name; }

    // Removes the folder with everything in it, then releases its lock. Done
    // by the destructor too; a second call does nothing.
    void remove();

private:
    WorkFolder(std::filesystem::path path, UniqueFd lock)
        : path_(std::move(path)), lock_(std::move(lock)) {}

    std::filesystem::path path_;
    UniqueFd lock_;
};

// True for a name a work folder can have: anything, then ".__tmp." and six
// ASCII letters or digits.
bool is_work_folder_name(std::string_view name);

// True for an entry that is one of our work folders, live or abandoned: its
// name, a real folder (not a link to one) and our lock file inside. A walk of
// a folder's files passes over these.
bool is_work_folder(const std::filesystem::directory_entry& entry);

// Removes every work folder in `dir` that is certainly ours and abandoned
// (see above). Errors are ignored: a folder that cannot be examined stays.
void remove_abandoned_work_folders(const std::filesystem::path& dir);

}  // namespace orvane
