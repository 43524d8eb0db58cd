// Packing a folder holds per file about what the archive's directory and
// index need, not a description of every file: the peak memory of the
// command that packs 60,000 files lies within a few hundred bytes a file of
// the peak for 1,000.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <fstream>

#include "support/temp_dir.hpp"

extern char** environ;

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;

void make_folder(const fs::path& root, int files) {
    fs::create_directories(root);
    std::ofstream(root / "tileset.json") << R"({"asset":{"version":"1.1"},"root":{}})";
    for (int i = 1; i < files; ++i) {
        const fs::path folder = root / ("level" + std::to_string(i % 40)) / ("sub" + std::to_string(i % 7));
        if (i <= 280) fs::create_directories(folder);
        std::ofstream(folder / ("tile_" + std::to_string(i) + ".b3dm")) << "tile";
    }
}

// Peak resident memory of `orvane-tiles convert folder --out out`, in bytes.
long peak_of_packing(const fs::path& folder, const fs::path& out) {
    const std::string tool = std::string(ORVANE_BINARY_DIR) + "/bin/orvane-tiles";
    const std::string folder_text = folder.string(), out_text = out.string();
    const char* argv[] = {tool.c_str(), "convert", folder_text.c_str(), "--out", out_text.c_str(), "-q", nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss * 1024;
}

TEST(PackMemory, AFewHundredBytesAFile) {
    TempDir tmp;
    make_folder(tmp.path() / "small", 5000);
    make_folder(tmp.path() / "large", 60000);
    const long small = peak_of_packing(tmp.path() / "small", tmp.path() / "out");
    const long large = peak_of_packing(tmp.path() / "large", tmp.path() / "out");
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    const double per_file = static_cast<double>(large - small) / 55000;
    std::printf("peak %.1f MB for 5,000 files, %.1f MB for 60,000: %.0f bytes a file\n", small / 1e6, large / 1e6,
                per_file);
    EXPECT_LT(per_file, 400);
}

}  // namespace
}  // namespace orvane::tilesets
