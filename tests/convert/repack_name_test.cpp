// An MBTiles file without a "name" row gives a PMTiles archive named after
// the input's stem; one with a name keeps it. The archive stays sound: the
// real pmtiles tool verifies it and every tile is still there.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "convert/convert_file.hpp"
#include "convert_support.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "support/pmtiles_reader.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

TEST(RepackName, AnMbtilesWithoutANameGivesTheStem) {
    if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    const AppHandle app{real_resources()};
    TempDir out;
    struct Case {
        const char* input;
        std::string name;
        std::size_t tiles;
    };
    const Case cases[] = {
        {"mbtiles/world_l1.mbtiles", "world_l1", 5},  // no name row
        {"mbtiles/byte.mbtiles", "byte", 0},          // its own row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ProgressRecorder sink;
        ConvertState state;
        auto result = convert_file(app, sink, state,
                                   {"job", shared_data(c.input).string(), "mbtiles", "pmtiles", out.path().string(), false});
        ASSERT_TRUE(result) << result.error();
        auto verify = run_capture(pmtiles_bin(app), {"verify", result->outputPath}, {});
        EXPECT_TRUE(verify) << verify.error();
        const PmtilesArchive archive = read_pmtiles(result->outputPath);
        EXPECT_EQ(nlohmann::json::parse(archive.metadata).value("name", ""), c.name);
        if (c.tiles > 0) EXPECT_EQ(archive.tiles.size(), c.tiles);
        EXPECT_EQ(result->outputBytes, fs::file_size(result->outputPath));
    }
}

}  // namespace
}  // namespace orvane
