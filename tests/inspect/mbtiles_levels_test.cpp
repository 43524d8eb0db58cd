// Tiles per zoom of an MBTiles file made here: counted exactly, their bytes
// summed where a zoom is small and estimated from a sample where it is not.

#include "inspect/mbtiles_levels.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/temp_dir.hpp"

namespace orvane {
namespace {

TEST(MbtilesLevels, CountsEachZoomAndSamplesTheBytesOfALargeOne) {
    TempDir dir;
    const std::string path = (dir.path() / "made.mbtiles").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Zoom 3: five tiles of 100 bytes. Zoom 12: 64 columns of 40 tiles whose
    // sizes cycle over eight columns, 50 to 750 bytes (1,024,000 in all).
    const char* sql =
        "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob);"
        "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
        "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 4) "
        "INSERT INTO tiles SELECT 3, x, 0, zeroblob(100) FROM c;"
        "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 63), "
        "r(y) AS (SELECT 0 UNION ALL SELECT y + 1 FROM r WHERE y < 39) "
        "INSERT INTO tiles SELECT 12, x, y, zeroblob(50 + (x % 8) * 100) FROM c, r;"
        "INSERT INTO tiles VALUES (40, 0, 0, zeroblob(10));";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    auto levels = mbtiles_levels(path);
    ASSERT_TRUE(levels) << levels.error();
    ASSERT_EQ(levels->size(), 2u) << "a zoom no web map has is left out";
    EXPECT_EQ((*levels)[0], (TileLevel{3, 5, 500}));
    EXPECT_EQ((*levels)[1].zoom, 12u);
    EXPECT_EQ((*levels)[1].tiles, 2560u);
    EXPECT_NEAR(static_cast<double>((*levels)[1].bytes), 1024000.0, 0.25 * 1024000.0);

    EXPECT_FALSE(mbtiles_levels((dir.path() / "missing.mbtiles").string()));
}

}  // namespace
}  // namespace orvane
