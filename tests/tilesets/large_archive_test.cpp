// An archive past 4 GiB: a sparse file of zeros stored (its name says it is
// compressed already), then a small tile whose local header lies past 4 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "archive_check.hpp"
#include "convert/in_process_stages.hpp"
#include "support/temp_dir.hpp"
#include "tilesets/open_zip.hpp"
#include "tileset_fixture.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;

TEST(PackLarge, Zip64SizesAndOffsetsPastFourGiB) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    testing::make_tree(root, {"tileset.json", "z.b3dm"});
    const std::uint64_t big = (std::uint64_t{1} << 32) + 1000;
    {
        const int fd = ::open((root / "big.png").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(big)), 0);
        ::close(fd);
    }
    const fs::path output = tmp.path() / "big.3tz";
    auto packed = pack_tileset_stage(root.string(), output.string(), output, output, [](const std::string&, double) {},
                                     [] { return false; });
    ASSERT_TRUE(packed) << packed.error();
    testing::check_3tz(output, {"tileset.json", "big.png", "z.b3dm"}, true);

    auto archive = open_zip(output);
    ASSERT_TRUE(archive);
    const zip::Entry* large = archive->find("big.png");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->uncompressed_size, big);
    EXPECT_EQ(large->compressed_size, big);
    EXPECT_GT(archive->find("z.b3dm")->local_header_offset, std::uint64_t{0xFFFFFFFF});
    EXPECT_EQ(archive->read(*archive->find("z.b3dm"), 100).value_or(""), "z.b3dm");
    EXPECT_EQ(archive->read_stored_range(*large, big - 10, 10).value_or("?"), std::string(10, '\0'));
}

}  // namespace
}  // namespace orvane::tilesets
