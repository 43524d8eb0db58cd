// The installed pmtiles tool converts MBTiles of each tile format into a
// valid archive, and fails (rather than reporting success) on a broken one.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "engine_process.hpp"
#include "mbtiles_probe.hpp"

namespace orvane::engines_test {
namespace {

TEST(PmtilesTool, ConvertsMBTilesIntoAValidArchive) {
    struct Case {
        const char* sample;
        const char* tile_type;
    };
    for (const Case& c : {Case{"mbtiles/world_l1_webp.mbtiles", "webp"}, Case{"mbtiles/byte.mbtiles", "png"},
                          Case{"mbtiles/byte_jpeg.mbtiles", "jpg"}}) {
        SCOPED_TRACE(c.sample);
        const ScratchDir scratch;
        const std::filesystem::path source = scratch.copy_of(shared_data(c.sample));
        const std::filesystem::path target = scratch / "out put.pmtiles";

        const Finished convert = run_engine(pmtiles_tool(), {"convert", source.string(), target.string()}, {});
        ASSERT_TRUE(convert.ok()) << convert.describe();
        const std::string archive = read_file(target);
        ASSERT_GE(archive.size(), 127u);
        EXPECT_EQ(archive.substr(0, 7), "PMTiles");
        EXPECT_EQ(archive[7], 3) << "archive version";

        const Finished verify = run_engine(pmtiles_tool(), {"verify", target.string()}, {});
        EXPECT_TRUE(verify.ok()) << verify.describe();
        const Finished show = run_engine(pmtiles_tool(), {"show", target.string()}, {});
        ASSERT_TRUE(show.ok()) << show.describe();
        EXPECT_NE(show.out.find(std::string("tile type: ") + c.tile_type), std::string::npos) << show.out;
        const int tiles = probe_mbtiles(source).tile_count();
        EXPECT_NE(show.out.find("addressed tiles count: " + std::to_string(tiles)), std::string::npos) << show.out;
    }
}

TEST(PmtilesTool, FailsOnACorruptDatabase) {
    const ScratchDir scratch;
    const std::filesystem::path source = scratch.copy_of(shared_data("mbtiles/corrupt.mbtiles"));
    const Finished convert =
        run_engine(pmtiles_tool(), {"convert", source.string(), (scratch / "out.pmtiles").string()}, {});
    EXPECT_FALSE(convert.ok()) << convert.describe();
    // The tool logs everything, its errors included, on standard output.
    EXPECT_NE((convert.out + convert.err).find("Failed to convert"), std::string::npos) << convert.describe();
}

}  // namespace
}  // namespace orvane::engines_test
