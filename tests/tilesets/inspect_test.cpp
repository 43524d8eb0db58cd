// Tileset inspection: folders, root files and archives, and the samples.
#include "tilesets/discover.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "tileset_fixture.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;
using testing::kSamples;
using testing::make_tree;
using testing::put;

const std::string kNoFolderRoot =
    "No tileset.json in this folder \u2014 it doesn't look like a 3D Tiles tileset.";
const std::string kOnlyRootFile =
    "This folder only has a tileset.json \u2014 no tile content beside it to pack.";

TEST(InspectFolder, ChecksRunInOrder) {
    TempDir tmp;
    const fs::path& t = tmp.path();
    make_tree(t / "alone", {"tileset.json"});
    EXPECT_EQ(discover(t / "alone").error(), kOnlyRootFile);
    put(t / "alone" / "a.b3dm", "12345");
    auto two = discover(t / "alone");
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(two->file_count, 2u);
    EXPECT_EQ(two->total_bytes, 5u + testing::kMinimalTileset.size());
    EXPECT_EQ(two->kind, "tileset");
    EXPECT_EQ(two->version, "1.0");
    EXPECT_EQ(std::get<FolderSource>(two->source).root, t / "alone");

    // Bad JSON is reported even though nothing else is there.
    put(t / "badjson" / "tileset.json", "{");
    EXPECT_TRUE(discover(t / "badjson").error().starts_with("tileset.json isn't valid JSON: "));
    put(t / "noroot" / "tileset.json", "[]");
    EXPECT_EQ(discover(t / "noroot").error(),
              "tileset.json has no root tile \u2014 it doesn't look like a 3D Tiles tileset.");
    make_tree(t / "empty", {});
    EXPECT_EQ(discover(t / "empty").error(), kNoFolderRoot);
    make_tree(t / "deep", {"a/b/c/tileset.json", "a/b/c/t.b3dm"});
    EXPECT_EQ(std::get<FolderSource>(discover(t / "deep")->source).root, t / "deep/a/b/c");
    make_tree(t / "city.zip", {"tileset.json", "t.b3dm"});
    EXPECT_EQ(discover(t / "city.zip")->kind, "tileset");
}

TEST(InspectFolder, RootFileStandsForItsFolder) {
    TempDir tmp;
    const fs::path& t = tmp.path();
    make_tree(t / "site", {"TileSet.JSON", "t.b3dm", "notes.json"});
    put(t / "site" / "tileset.json", testing::kMinimalTileset);
    auto info = discover(t / "site" / "TileSet.JSON");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(std::get<FolderSource>(info->source).root, t / "site");
    EXPECT_EQ(info->file_count, 4u);
    EXPECT_EQ(discover(t / "site" / "notes.json").error(), "Not a 3D Tiles tileset.");
}

TEST(InspectFolder, ADroppedRootFileAmongThousandsOfFiles) {
    TempDir tmp;
    const fs::path root = tmp.path() / "big";
    make_tree(root, {"tileset.json"});
    for (int i = 0; i < 9520; ++i) put(root / ("t" + std::to_string(i / 100)) / (std::to_string(i) + ".b3dm"), "");
    auto info = discover(root / "tileset.json");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->kind, "tileset");
    EXPECT_EQ(info->file_count, 9521u);
}

TEST(InspectSamples, FoldersArePlacedOrFlaggedLocal) {
    const struct {
        const char* folder;
        std::uint64_t files;
        bool located;
        const char* version;
    } cases[] = {
        {"Tileset", 6, true, "1.0"},
        {"TilesetOfTilesets", 8, true, "1.0"},
        {"BatchedWithTransformRegion", 2, true, "1.0"},
        {"BatchedWithTransformBox", 2, true, "1.0"},
        {"PointCloudWithTransform", 2, true, "1.0"},
        {"PointCloudRGB", 2, true, "1.0"},
        {"tilesetA", 2, false, "1.1"},
        {"externalsWithTransform", 9, false, "1.1"},
        {"implicitProcessing", 30, false, "1.1"},
        {"SparseImplicitQuadtree", 42, false, "1.1"},
        {"simpleTileset-gzip-tilesOnly", 6, false, "1.1"},
        {"3tz_basic", 5, false, "1.1"},
    };
    for (const auto& c : cases) {
        auto info = discover(kSamples / "folders" / c.folder);
        ASSERT_TRUE(info) << c.folder << ": " << info.error();
        EXPECT_EQ(info->file_count, c.files) << c.folder;
        EXPECT_EQ(info->location.has_value(), c.located) << c.folder;
        EXPECT_EQ(info->version, c.version) << c.folder;
        EXPECT_EQ(info->footprint.has_value(), c.located) << c.folder;
        if (info->location) {  // all near Philadelphia
            EXPECT_NEAR(info->location->longitude, -75.612, 1e-3) << c.folder;
            EXPECT_NEAR(info->location->latitude, 40.043, 1e-3) << c.folder;
        }
        if (info->location && info->footprint) {  // a few buildings around the location
            const LonLatBounds& f = *info->footprint;
            EXPECT_TRUE(f.west <= info->location->longitude && info->location->longitude <= f.east) << c.folder;
            EXPECT_TRUE(f.south <= info->location->latitude && info->location->latitude <= f.north) << c.folder;
            EXPECT_LT(f.east - f.west, 0.01) << c.folder;
            EXPECT_LT(f.north - f.south, 0.01) << c.folder;
        }
    }
    EXPECT_EQ(discover(kSamples / "folders" / "ambiguous").error(), kNoFolderRoot);
}

}  // namespace
}  // namespace orvane::tilesets
