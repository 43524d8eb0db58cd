#pragma once
// What the fault tests need beyond the conversion tests' helpers: a private
// scratch root with its own temporary folder and mount namespace, small
// file systems that are full or read-only, the engine processes of this
// test seen through /proc, inputs large enough to be caught in the act, a
// resource folder with one engine missing, and snapshots of folders.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/app_handle.hpp"

namespace orvane::testing {

// A fresh folder /tmp/orvane-faults-XXXXXX whose "tmp" sub-folder is the
// process's TMPDIR, and whose "cache" the XDG_CACHE_HOME, while the object
// lives (the engines inherit both). In a
// mount namespace of this process's own when it may have one, so mounts made
// here vanish with the process and nobody else sees them.
class ScratchRoot {
public:
    ScratchRoot();
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;
    ~ScratchRoot();

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path tmp() const { return root_ / "tmp"; }
    // A new empty folder under the root.
    std::filesystem::path folder(const std::string& name) const;

    // Mounts a tmpfs of `bytes` at `at`; answers false when this process may
    // not mount. `files` are written into it first, then it is made read-only
    // when asked.
    bool mount_small(const std::filesystem::path& at, std::size_t bytes, bool read_only,
                     const std::map<std::string, std::string>& files);

private:
    std::filesystem::path root_;
    std::optional<std::string> old_tmpdir_;
    std::optional<std::string> old_cache_home_;
    std::vector<std::filesystem::path> mounts_;
};

// The process that a thread of this process started last and that is still
// alive (not a zombie), if any.
std::optional<pid_t> live_child_of(pid_t thread);
// Every process started by any thread of this process, zombies included.
std::vector<pid_t> children_of_this_process();
// Other processes whose command line mentions `text`.
std::vector<std::string> processes_mentioning(const std::string& text);
// True when `pid`, started from another program than this one, has a file
// other than a work folder's lock open below `dir`.
bool has_file_open_below(pid_t pid, const std::filesystem::path& dir);
// SIGSTOP, waiting until the process is stopped or gone.
void stop_process(pid_t pid);

// A 1500 x 1500 RGB raster (made with the real engines) and an MBTiles of
// 4096 distinct tiles, made once per build tree and shared by the tests.
std::filesystem::path medium_raster();
std::filesystem::path medium_mbtiles();
// A .tpk with levels 0 to 7 fully covered (21,845 small tiles).
std::filesystem::path medium_tpk();
std::filesystem::path medium_tpkx();
// 400,000 points in a GeoPackage.
std::filesystem::path medium_vector();

// A resource folder in `dir` that reaches the real engines through links,
// without `missing` ("gdalwarp", "pmtiles", ...).
AppHandle resources_without(const std::filesystem::path& dir, const std::string& missing);
// Where an engine of that name lives under a resource folder.
std::filesystem::path engine_file(const AppHandle& app, const std::string& engine);

// Every entry below `dir` by relative path, with its type and size (and the
// target of a link); "" entries for what is left out by `skip`.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir,
                                             const std::string& skip = "");

}  // namespace orvane::testing
