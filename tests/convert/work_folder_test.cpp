// The conversion's private work folder: what it is made as, when a leftover
// is removed and when it is left alone.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "base/work_folder.hpp"
#include "convert_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::folder_entries;
using testing::read_file;
using testing::write_file;

mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A work folder as a run that was killed leaves it: made by a child process
// that ends without any clean-up. Answers its path.
fs::path abandoned_work_folder(const fs::path& dir, const std::string& stem) {
    const fs::path note = dir / ".made";
    const pid_t child = ::fork();
    if (child == 0) {
        auto work = WorkFolder::create(dir, stem);
        if (work) write_file(note, work->path().string());
        ::_exit(work ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const fs::path made = read_file(note);
    fs::remove(note);
    return made;
}

TEST(WorkFolder, IsAPrivateFolderWithItsLockAndGoesWhole) {
    TempDir out;
    fs::path path;
    {
        auto work = WorkFolder::create(out.path(), "photo");
        ASSERT_TRUE(work) << work.error();
        path = work->path();
        EXPECT_EQ(path.parent_path(), out.path());
        const std::string name = path.filename().string();
        EXPECT_TRUE(name.starts_with("photo.__tmp.")) << name;
        EXPECT_TRUE(is_work_folder_name(name)) << name;
        EXPECT_EQ(mode_of(path), 0700u);
        EXPECT_EQ(mode_of(path / kWorkFolderLock), 0600u);
        EXPECT_EQ(work->file("a.tif"), path / "a.tif");
        EXPECT_TRUE(is_work_folder(fs::directory_entry(path)));

        fs::create_directories(work->file("deep/er"));
        write_file(work->file("deep/er/x.tif.ovr.tmp"), "engine side file");
        fs::create_symlink(out.path(), work->file("link-out"));  // not followed on removal
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(folder_entries(out.path()).empty());
}

TEST(WorkFolder, ExplicitRemovalIsFinalAndLeavesTheOthers) {
    TempDir out;
    auto first = WorkFolder::create(out.path(), "a");
    auto second = WorkFolder::create(out.path(), "a");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path(), second->path());
    const fs::path kept = second->path();
    first->remove();
    first->remove();
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{kept.filename().string()});
}

TEST(WorkFolder, CreationFailsWithOneSentence) {
    TempDir out;
    auto missing = WorkFolder::create(out.path() / "nope", "a");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "couldn't create a work folder in \u201C" +
                                   (out.path() / "nope").string() +
                                   "\u201D: No such file or directory");
    // A stem as long as a file name may be still leaves room for the rest.
    auto long_stem = WorkFolder::create(out.path(), std::string(250, 'x'));
    ASSERT_TRUE(long_stem) << long_stem.error();
    EXPECT_TRUE(is_work_folder_name(long_stem->path().filename().string()));
}

TEST(WorkFolder, NamesOfWorkFolders) {
    struct Case {
        std::string name;
        bool matches;
    };
    for (const Case& c : {Case{"photo.__tmp.Ab12Cd", true}, Case{".__tmp.000000", true},
                          Case{"photo.__tmp.Ab12C", false}, Case{"photo.__tmp.Ab12C-", false},
                          Case{"photo.__tmp.tif", false}, Case{"photo__tmp.Ab12Cd", false},
                          Case{"photo.__tmp.Ab12Cd.tif", false}, Case{"", false}}) {
        EXPECT_EQ(is_work_folder_name(c.name), c.matches) << c.name;
    }
}

// Which leftovers the next run takes away: only ours and abandoned.
TEST(WorkFolder, LeftoversAreRemovedOnlyWhenCertainlyOursAndAbandoned) {
    TempDir out;
    TempDir elsewhere;
    const fs::path dir = out.path();
    struct Case {
        std::string what;
        std::function<fs::path()> make;  // answers what must (not) remain
        bool removed;
    };
    auto look_alike = [&](const std::string& name, mode_t mode, bool with_lock) {
        const fs::path p = dir / name;
        fs::create_directory(p);
        write_file(p / "user file", "mine");
        if (with_lock) write_file(p / kWorkFolderLock, "");
        ::chmod((p / kWorkFolderLock).c_str(), 0600);
        ::chmod(p.c_str(), mode);
        return p;
    };
    std::optional<WorkFolder> live;
    const Case cases[] = {
        {"killed run", [&] { return abandoned_work_folder(dir, "a"); }, true},
        {"killed run, other stem", [&] { return abandoned_work_folder(dir, "b"); }, true},
        {"live run", [&] {
             live.emplace(std::move(*WorkFolder::create(dir, "a")));
             return live->path();
         }, false},
        {"no lock file", [&] { return look_alike("u1.__tmp.AAAAAA", 0700, false); }, false},
        {"open to others", [&] { return look_alike("u2.__tmp.BBBBBB", 0755, true); }, false},
        {"lock file is a link", [&] {
             const fs::path p = look_alike("u3.__tmp.CCCCCC", 0700, false);
             write_file(elsewhere.path() / "target", "");
             ::chmod((elsewhere.path() / "target").c_str(), 0600);
             fs::create_symlink(elsewhere.path() / "target", p / kWorkFolderLock);
             return p;
         }, false},
        {"link to an abandoned folder", [&] {
             const fs::path target = abandoned_work_folder(elsewhere.path(), "t");
             fs::create_directory_symlink(target, dir / "l.__tmp.DDDDDD");
             return target;
         }, false},
        {"another user's", [&] {
             const fs::path p = abandoned_work_folder(dir, "o");
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             }
             return ::geteuid() == 0 ? p : fs::path();
         }, false},
        {"name not ours", [&] { return look_alike("u4.__tmp.EEEEE", 0700, true); }, false},
        {"a file of that name", [&] {
             write_file(dir / "f.__tmp.FFFFFF", "mine");
             return dir / "f.__tmp.FFFFFF";
         }, false},
    };
    std::vector<std::pair<const Case*, fs::path>> made;
    for (const Case& c : cases) made.emplace_back(&c, c.make());

    auto next = WorkFolder::create(dir, "a");  // the next conversion into that folder
    ASSERT_TRUE(next) << next.error();
    for (const auto& [c, path] : made) {
        if (path.empty()) continue;
        EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c->removed) << c->what << ": " << path;
    }
    EXPECT_EQ(read_file(dir / "u1.__tmp.AAAAAA" / "user file"), "mine");
    live.reset();
}

}  // namespace
}  // namespace orvane
