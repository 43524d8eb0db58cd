// The compiled kernels' cache is loaded with pickle: a cache another user could
// have written is never loaded, and the conversion still works without it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "convert/convert_file.hpp"
#include "engines/env_guard.hpp"
#include "engines/private_cache.hpp"
#include "pointcloud_support.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using orvane::testing::EnvGuard;

std::vector<fs::path> index_files(const fs::path& cache) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(cache)) {
        if (entry.path().extension() == ".nbi") found.push_back(entry.path());
    }
    return found;
}

// An index whose unpickling creates `marker`, as a planted one could run any
// command. Protocol 0 for open(marker, "a"), harmless when run again by every
// worker.
void plant(const fs::path& index, const fs::path& marker) {
    std::ofstream(index, std::ios::binary | std::ios::trunc)
        << "cbuiltins\nopen\n(V" << marker.string() << "\nVa\ntR.";
}

std::expected<ConvertResult, std::string> convert_in(const fs::path& out) {
    fs::create_directories(out);
    RecordingSink sink;
    ConvertState state;
    return convert_file(real_app(), sink, state,
                        {"pc", las_sample("autzen-utm.las").string(), "las", "3tz", out.string(), false});
}

TEST(PointCloudKernelCache, PlantedIndexRunsOnlyFromACacheNoOneElseCouldWrite) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    const TempDir dir;
    const fs::path marker = dir.path() / "planted-index-ran";
    // A copy of this user's filled cache (the kernels are compiled once for
    // all tests), in a cache home of this test's own.
    const auto shared = private_cache_folder("numba");
    ASSERT_TRUE(shared);
    EnvGuard xdg("XDG_CACHE_HOME", (dir.path() / "home").string());
    const auto cache = private_cache_folder("numba");
    ASSERT_TRUE(cache);
    // Other tests may be adding kernels to it meanwhile: what vanishes while
    // it is copied is left out.
    std::error_code ignored;
    fs::copy(*shared, *cache, fs::copy_options::recursive, ignored);
    // numba keys its kernels by the path of the code they come from: the copy
    // may hold other installations' kernels and lack this one's (or be cut
    // short by a file that vanished). One conversion puts this one's in it.
    ASSERT_TRUE(convert_in(dir.path() / "fill"));
    ASSERT_FALSE(index_files(*cache).empty());

    // Trusted, the planted index is loaded (numba then compiles afresh and
    // writes a good index over it): the plant is a real one.
    for (const auto& index : index_files(*cache)) plant(index, marker);
    auto trusted = convert_in(dir.path() / "trusted");
    ASSERT_TRUE(trusted) << trusted.error();
    ASSERT_TRUE(fs::exists(marker)) << "numba did not load the planted index";
    fs::remove(marker);

    // Planted by another user, or left writable by others: never loaded.
    const struct {
        const char* what;
        bool needs_root;
        std::function<void(const fs::path&)> spoil;
    } cases[] = {
        {"owned by nobody", true, [](const fs::path& f) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }},
        {"writable by everyone", false, [](const fs::path& f) { fs::permissions(f, fs::perms(0666)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && ::geteuid() != 0) continue;
        for (const auto& index : index_files(*cache)) {
            plant(index, marker);
            c.spoil(index);
        }
        auto refused = convert_in(dir.path() / "refused");
        ASSERT_TRUE(refused) << refused.error();
        EXPECT_FALSE(fs::exists(marker)) << "the planted index was loaded";
        EXPECT_TRUE(fs::exists(refused->outputPath));
        // Nothing of the run's own kernels is left beside the output.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "refused"), fs::directory_iterator()), 1);
        fs::remove_all(dir.path() / "refused");
        for (const auto& index : index_files(*cache)) fs::remove(index);
        fs::remove(marker);
    }
}

}  // namespace
}  // namespace orvane::testing
