// The tileset chain through convert_file: name, stages, result, clean folder;
// and the inspection result on the job card.
#include <gtest/gtest.h>

#include "archive_check.hpp"
#include "convert/convert_file.hpp"
#include "engines/convert_state.hpp"
#include "inspect/inspect_path.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "tileset_fixture.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;

TEST(ConvertTileset, FolderGivenByItsRootFileBecomesSiteDot3tz) {
    TempDir tmp;
    const fs::path site = tmp.path() / "site";
    testing::make_tree(site, {"tileset.json", "a.b3dm", "b/c.b3dm"});
    fs::create_directories(tmp.path() / "out");
    orvane::testing::RecordingSink sink;
    ConvertState state;
    const AppHandle app(tmp.path() / "no-resources");
    auto result = convert_file(app, sink, state,
                               {"7", (site / "tileset.json").string(), "tileset", "3tz",
                                (tmp.path() / "out").string(), false});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->outputPath, (tmp.path() / "out" / "site.3tz").string());
    EXPECT_EQ(result->outputBytes, fs::file_size(tmp.path() / "out" / "site.3tz"));
    testing::check_3tz(tmp.path() / "out" / "site.3tz", {"tileset.json", "a.b3dm", "b/c.b3dm"}, true);
    const auto stages = sink.stages();
    ASSERT_GE(stages.size(), 4u);
    EXPECT_EQ(stages.front(), "Packing tiles");
    EXPECT_EQ(stages[stages.size() - 2], "Writing index");
    EXPECT_EQ(stages.back(), "Done");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "out"), fs::directory_iterator()), 1);
}

// Converting a folder into itself, twice: neither the conversion's work
// folder with its staging file nor the output it replaces goes into the
// archive.
TEST(ConvertTileset, OutputFolderInsideTheTileset) {
    TempDir tmp;
    const fs::path site = tmp.path() / "site";
    testing::make_tree(site, {"tileset.json", "a.b3dm"});
    ConvertState state;
    orvane::testing::RecordingSink sink;
    const AppHandle app(tmp.path() / "no-resources");
    for (int run = 0; run < 2; ++run) {
        auto result = convert_file(app, sink, state, {"s", site.string(), "tileset", "3tz", site.string(), false});
        ASSERT_TRUE(result) << result.error();
        testing::check_3tz(site / "site.3tz", {"tileset.json", "a.b3dm"}, true);
    }
}

TEST(ConvertTileset, CancelledWhilePackingLeavesNothing) {
    TempDir tmp;
    const fs::path site = tmp.path() / "site";
    testing::make_tree(site, {"tileset.json"});
    for (int i = 0; i < 200; ++i) testing::put(site / (std::to_string(i) + ".b3dm"), std::string(5000, 'x'));
    ConvertState state;
    orvane::testing::RecordingSink sink([&](std::string_view, const nlohmann::ordered_json& payload) {
        if (payload.value("fraction", 0.0) > 0.2) cancel_file(state, "c");
    });
    const AppHandle app(tmp.path() / "no-resources");
    auto result = convert_file(app, sink, state, {"c", site.string(), "tileset", "3tz", tmp.path().string(), false});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_FALSE(fs::exists(tmp.path() / "site.3tz"));
}

TEST(InspectTilesetCard, LocatedLocalAndRefused) {
    const AppHandle app(fs::path("/nonexistent"));
    auto located = inspect_path(app, (testing::kSamples / "folders" / "Tileset").string()).value();
    EXPECT_EQ(located.kind, "tileset");
    EXPECT_EQ(located.validation.code, "ok");
    EXPECT_EQ(located.crsName, "Earth-centred, near 40.043\u00B0 N, 75.612\u00B0 W");
    EXPECT_EQ(located.epsg, 4978u);
    EXPECT_EQ(located.detail, "6 files \u00B7 3D Tiles 1.0");
    EXPECT_EQ(located.outputs, std::vector<std::string>{"3tz"});

    auto local = inspect_path(app, (testing::kSamples / "3tz" / "tilesetA.3tz").string()).value();
    EXPECT_EQ(local.kind, "3tz");
    EXPECT_EQ(local.crsName, "Local coordinates");
    EXPECT_FALSE(local.epsg);
    EXPECT_FALSE(local.note.empty());
    EXPECT_EQ(local.detail, "2 files \u00B7 3D Tiles 1.1");

    auto refused = inspect_path(app, (testing::kSamples / "zip" / "ambiguous.zip").string()).value();
    EXPECT_EQ(refused.kind, "tileset-zip");
    EXPECT_EQ(refused.validation.code, "unsupported");
    EXPECT_EQ(refused.validation.message,
              "No tileset.json in this zip \u2014 it doesn't look like a 3D Tiles tileset.");
    EXPECT_TRUE(refused.outputs.empty());
}

}  // namespace
}  // namespace orvane::tilesets
