// MBTiles packed by our own readers and writer against `pmtiles convert` on
// the same files: the same metadata key by key, the same tiles by z/x/y (read
// by the PyPI reader), the same counts of addressed tiles and contents.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "convert/mbtiles_to_pmtiles.hpp"
#include "convert/tpk_to_pmtiles.hpp"
#include "tile_packages/to_mbtiles.hpp"
#include "convert_support.hpp"
#include "pmtiles/outside_readers.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

// An MBTiles file with the rows the tool treats specially (json, center,
// scheme, bounds) and 4096 tiles at zoom 6 of which a third repeat.
fs::path made_mbtiles(const fs::path& dir) {
    const fs::path file = dir / "made.mbtiles";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* schema =
        "CREATE TABLE metadata (name text, value text);"
        "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob);"
        "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
        "INSERT INTO metadata VALUES ('name', 'made'), ('format', 'png'), ('center', '10.5,20.25,3'),"
        " ('bounds', '-170,-60,170,70'), ('scheme', 'tms'), ('attribution', '<a href=\"x\">x</a>'),"
        " ('minzoom', '6'), ('maxzoom', '6'), ('json', '{\"vector_layers\":[{\"id\":\"a\"}],\"name\":\"from json\"}');";
    EXPECT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES (6, ?, ?, ?)", -1, &insert, nullptr);
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 64; ++y) {
            const std::string bytes = "\x89PNG\r\n\x1a\n" + ((x * 64 + y) % 3 == 0 ? std::string("same")
                                                                                    : std::to_string(x) + "," + std::to_string(y));
            sqlite3_bind_int(insert, 1, x);
            sqlite3_bind_int(insert, 2, y);
            sqlite3_bind_blob(insert, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return file;
}

class Repack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    }
};

TEST_F(Repack, SameMetadataTilesAndCountsAsThePmtilesTool) {
    TempDir dir;
    std::vector<fs::path> inputs{made_mbtiles(dir.path())};
    for (const char* sample : {"byte", "byte_jpeg", "world_l1", "world_l1_webp", "plain_1"}) {
        inputs.push_back(shared_data(std::string("mbtiles/") + sample + ".mbtiles"));
    }
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const fs::path ours = dir.path() / "ours.pmtiles", theirs = dir.path() / "theirs.pmtiles";
        auto packed = mbtiles_to_pmtiles(input, input.string(), ours, dir.path(), std::nullopt,
                                         {[](double) {}, [] { return false; }});
        ASSERT_TRUE(packed) << packed.error();
        const Ran tool = run_program({pmtiles_tool().string(), "convert", input.string(), theirs.string()});
        ASSERT_EQ(tool.status, 0) << tool.output;

        const Ran verify = pmtiles_verify(ours);
        EXPECT_EQ(verify.status, 0) << verify.output;
        const nlohmann::json a = read_with_python(ours), b = read_with_python(theirs);
        EXPECT_EQ(a.at("tiles"), b.at("tiles"));
        for (const auto& [key, value] : b.at("metadata").items()) EXPECT_EQ(a.at("metadata").value(key, nlohmann::json()), value) << key;
        for (const auto& [key, value] : a.at("metadata").items()) EXPECT_TRUE(b.at("metadata").contains(key)) << key;
        for (const char* key : {"addressed_tiles_count", "tile_contents_count", "min_zoom", "max_zoom",
                                "min_lon_e7", "min_lat_e7", "max_lon_e7", "max_lat_e7"}) {
            EXPECT_EQ(a.at("header").at(key), b.at("header").at(key)) << key;
        }
        // Without a "format" row the tool leaves type and compression unknown;
        // ours reads them from the tiles.
        if (b.at("header").at("tile_type") != 0) {
            EXPECT_EQ(a.at("header").at("tile_type"), b.at("header").at("tile_type"));
            EXPECT_EQ(a.at("header").at("tile_compression"), b.at("header").at("tile_compression"));
        } else {
            EXPECT_NE(a.at("header").at("tile_type"), 0);
        }
        fs::remove(ours);
        fs::remove(theirs);
    }
}

// A package read straight into the archive gives what its MBTiles packed by
// the pmtiles tool gives: the same tiles, the same metadata.
TEST_F(Repack, PackagesReadStraightInMatchTheirMbtilesPackedByTheTool) {
    TempDir dir;
    for (const char* sample : {"tpk/alt_root_name.tpk", "tpk/nonstandard_zoom_levels.tpk", "tpkx/Usa_lod5.tpkx"}) {
        SCOPED_TRACE(sample);
        const fs::path input = shared_data(sample);
        const fs::path mbtiles = dir.path() / "via.mbtiles", ours = dir.path() / "ours.pmtiles",
                       theirs = dir.path() / "theirs.pmtiles";
        ASSERT_TRUE(tile_packages::to_mbtiles(input.string(), mbtiles, [](double) {}, [] { return false; }));
        const Ran tool = run_program({pmtiles_tool().string(), "convert", mbtiles.string(), theirs.string()});
        ASSERT_EQ(tool.status, 0) << tool.output;
        auto packed = tpk_to_pmtiles(input.string(), ours, dir.path(),
                                     {std::nullopt, std::nullopt, [](double) {}, [](double) {}, [] { return false; }});
        ASSERT_TRUE(packed) << packed.error();
        const nlohmann::json a = read_with_python(ours), b = read_with_python(theirs);
        EXPECT_EQ(a.at("tiles"), b.at("tiles"));
        EXPECT_EQ(a.at("metadata"), b.at("metadata"));
        for (const char* key : {"addressed_tiles_count", "tile_contents_count", "min_zoom", "max_zoom", "tile_type"}) {
            EXPECT_EQ(a.at("header").at(key), b.at("header").at(key)) << key;
        }
        for (const fs::path& f : {mbtiles, ours, theirs}) fs::remove(f);
    }
}

// Row numbers far apart (here 1 and 2^40) are read through, not range by
// range: every tile arrives, at once.
TEST_F(Repack, RowNumbersFarApart) {
    TempDir dir;
    const fs::path file = dir.path() / "sparse.mbtiles";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE metadata (name text, value text);"
                           "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob);"
                           "INSERT INTO metadata VALUES ('format', 'png');"
                           "INSERT INTO tiles (rowid, zoom_level, tile_column, tile_row, tile_data) VALUES"
                           " (1, 0, 0, 0, X'89504E470D0A1A0A01'), (1099511627776, 1, 1, 0, X'89504E470D0A1A0A02');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const fs::path out = dir.path() / "out.pmtiles";
    ASSERT_TRUE(mbtiles_to_pmtiles(file, "sparse", out, dir.path(), std::nullopt, {[](double) {}, [] { return false; }}));
    const nlohmann::json read = read_with_python(out);
    EXPECT_EQ(read.at("tiles").size(), 2u);
    EXPECT_TRUE(read.at("tiles").contains("1/1/1"));  // row 0 from the south is row 1 from the north
}

// A zoom range is a filter on the way in; cancelling stops the readers.
TEST_F(Repack, ZoomFilterAndCancel) {
    TempDir dir;
    const fs::path input = shared_data("mbtiles/plain_1.mbtiles");
    const fs::path out = dir.path() / "out.pmtiles";
    ASSERT_TRUE(mbtiles_to_pmtiles(input, "plain_1", out, dir.path(), ZoomSpan{1, 2},
                                   {[](double) {}, [] { return false; }}));
    const nlohmann::json read = read_with_python(out);
    EXPECT_EQ(read.at("header").at("min_zoom"), 1);
    EXPECT_EQ(read.at("header").at("max_zoom"), 2);
    for (const auto& [key, _] : read.at("tiles").items()) EXPECT_TRUE(key[0] == '1' || key[0] == '2') << key;
    EXPECT_EQ(read.at("tiles").size(), 4u + 16u);
    fs::remove(out);

    auto cancelled = mbtiles_to_pmtiles(input, "plain_1", out, dir.path(), std::nullopt,
                                        {[](double) {}, [] { return true; }});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "cancelled");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace orvane
