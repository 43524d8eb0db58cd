// The user's private cache folder: made closed to others, and refused as soon
// as anything in or above it could have been written by someone else.

#include "engines/private_cache.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "engines/engine_paths.hpp"
#include "env_guard.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;

uid_t nobody() {
    const passwd* entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

void write_file(const fs::path& file) { std::ofstream(file) << "x"; }

TEST(PrivateCache, MadeClosedToOthersUnderTheCacheHome) {
    const TempDir dir;
    const fs::path home = dir.path() / "xdg";
    EnvGuard xdg("XDG_CACHE_HOME", home.string());
    const ::mode_t old_mask = ::umask(0);  // even with nothing masked
    const auto folder = private_cache_folder("numba");
    ::umask(old_mask);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, home / "orvane-tile-converter" / "numba");
    for (const fs::path& made : {home, home / "orvane-tile-converter", *folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    // Used again as it is, with what the engine wrote into it.
    fs::create_directory(*folder / "kernels");
    write_file(*folder / "kernels" / "f.nbi");
    EXPECT_EQ(private_cache_folder("numba"), folder);
    // The engine is given that folder.
    EXPECT_EQ(py3d_envs().front(), (std::pair<std::string, std::string>{"NUMBA_CACHE_DIR", folder->string()}));
}

TEST(PrivateCache, CacheHomeFromHomeWhenXdgIsUnsetOrRelative) {
    const TempDir dir;
    EnvGuard home("HOME", dir.path().string());
    for (std::optional<std::string> xdg : {std::optional<std::string>(), std::optional<std::string>("rel/cache"),
                                           std::optional<std::string>("")}) {
        EnvGuard variable("XDG_CACHE_HOME", xdg);
        EXPECT_EQ(private_cache_folder("numba"), dir.path() / ".cache" / "orvane-tile-converter" / "numba")
            << xdg.value_or("<unset>");
    }
}

// Each case spoils a good cache in one way; the folder is then not used, and
// the engine is told to keep no shared cache.
TEST(PrivateCache, RefusedWhenSomeoneElseCouldHaveWrittenIt) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        bool needs_root;
        std::function<void(const fs::path& home, const fs::path& cache)> spoil;
    } cases[] = {
        {"cache folder open to the group", false, [](auto&, auto& c) { fs::permissions(c, fs::perms(0750)); }},
        {"application folder readable by all", false,
         [](auto&, auto& c) { fs::permissions(c.parent_path(), fs::perms(0755)); }},
        {"a file anyone can write", false,
         [](auto&, auto& c) {
             write_file(c / "k.nbi");
             fs::permissions(c / "k.nbi", fs::perms(0666));
         }},
        {"a folder inside the group can write", false,
         [](auto&, auto& c) {
             fs::create_directory(c / "sub");
             fs::permissions(c / "sub", fs::perms(0770));
         }},
        {"a link inside", false, [](auto&, auto& c) { fs::create_symlink("/etc/passwd", c / "k.nbi"); }},
        {"a named pipe inside", false, [](auto&, auto& c) { ::mkfifo((c / "k.nbi").c_str(), 0600); }},
        {"the cache folder is a link", false,
         [](auto& h, auto& c) {
             fs::remove_all(c);
             fs::create_directory(h / "elsewhere");
             fs::permissions(h / "elsewhere", fs::perms(0700));
             fs::create_directory_symlink(h / "elsewhere", c);
         }},
        {"a folder above anyone can write", false,
         [](auto& h, auto&) { fs::permissions(h.parent_path(), fs::perms(0777)); }},
        {"a file of another user", true,
         [](auto&, auto& c) {
             write_file(c / "k.nbi");
             ASSERT_EQ(::chown((c / "k.nbi").c_str(), nobody(), nobody()), 0);
         }},
        {"the cache folder of another user", true,
         [](auto&, auto& c) { ASSERT_EQ(::chown(c.c_str(), nobody(), nobody()), 0); }},
        {"a folder above of another user", true,
         [](auto& h, auto&) { ASSERT_EQ(::chown(h.c_str(), nobody(), nobody()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && !root) continue;
        const TempDir dir;
        const fs::path top = dir.path() / "top";
        fs::create_directory(top);
        fs::permissions(top, fs::perms(0755));
        const fs::path home = top / "cache";
        EnvGuard xdg("XDG_CACHE_HOME", home.string());
        const auto folder = private_cache_folder("numba");
        ASSERT_TRUE(folder);
        c.spoil(home, *folder);
        EXPECT_EQ(private_cache_folder("numba"), std::nullopt);
        EXPECT_EQ(py3d_envs().front(), (std::pair<std::string, std::string>{"NUMBA_CACHE_DIR", ""}));
        fs::permissions(top, fs::perms(0755));  // so that the folder can be removed
    }
}

// A sticky folder anyone can write (as /tmp) is a safe place above the cache:
// no one else can rename or replace what this user made in it.
TEST(PrivateCache, StickyFolderAboveIsAccepted) {
    const TempDir dir;
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    EnvGuard xdg("XDG_CACHE_HOME", (shared / "me").string());
    EXPECT_EQ(private_cache_folder("numba"), shared / "me" / "orvane-tile-converter" / "numba");
}

}  // namespace
}  // namespace orvane
