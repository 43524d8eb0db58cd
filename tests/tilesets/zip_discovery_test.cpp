// The root of a tileset inside a ZIP archive and the entries that belong to it.
#include <gtest/gtest.h>

#include "archive_check.hpp"
#include "convert/in_process_stages.hpp"
#include "support/temp_dir.hpp"
#include "tilesets/discover.hpp"
#include "tilesets/open_zip.hpp"
#include "tilesets/zip_root.hpp"
#include "tileset_fixture.hpp"
#include "zip/file.hpp"
#include "zip/writer.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;

// An archive holding the entries, each with a minimal tileset as content (a
// name ending in "/" is a folder entry).
void make_zip(const fs::path& path, std::initializer_list<std::string_view> names) {
    auto fd = zip::create_file(path);
    ASSERT_TRUE(fd);
    zip::Writer writer = zip::Writer::start(std::move(*fd));
    for (std::string_view name : names) {
        ASSERT_TRUE(writer.add(name, name.ends_with("/") ? "" : testing::kMinimalTileset)) << name;
    }
    ASSERT_TRUE(writer.finish());
}

TEST(FindZipPrefix, ShallowestThenShortestThenFirst) {
    TempDir tmp;
    const struct {
        std::initializer_list<std::string_view> names;
        const char* prefix;  // nullptr: none
    } cases[] = {
        {{"a/b/tileset.json", "x/tileset.json"}, "x/"},
        {{"ab/tileset.json", "c/tileset.json"}, "c/"},
        {{"c/tileset.json", "d/tileset.json"}, "c/"},
        {{"__MACOSX/site/tileset.json", "site/tileset.json"}, "site/"},
        {{"Site/TILESET.JSON"}, "Site/"},
        {{"tileset.json", "a/tileset.json"}, ""},
        {{"site/.hidden/tileset.json", "readme.txt"}, nullptr},
        {{"tilesetA.json", "tilesetB.json"}, nullptr},
        {{"a/mytileset.json"}, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path path = tmp.path() / (std::to_string(n++) + ".zip");
        make_zip(path, c.names);
        auto archive = open_zip(path);
        ASSERT_TRUE(archive) << archive.error();
        auto prefix = find_zip_prefix(*archive);
        if (c.prefix == nullptr) {
            EXPECT_FALSE(prefix) << *c.names.begin();
        } else {
            EXPECT_EQ(prefix.value_or("<none>"), c.prefix) << *c.names.begin();
        }
    }
}

TEST(Packable, NamesInsideTheRootPrefix) {
    const struct {
        const char* entry;
        const char* name;  // nullptr: left out
    } cases[] = {
        {"site/TileSet.json", "tileset.json"},
        {"site/sub/TILESET.JSON", "sub/TILESET.JSON"},
        {"site/@3dtilesIndex1@", nullptr},
        {"site/sub/@3dtilesIndex1@", "sub/@3dtilesIndex1@"},
        {"site/.git/config", nullptr},
        {"site/", nullptr},
        {"site/sub/", nullptr},
        {"other/x", nullptr},
        {"Site/x", nullptr},
        {"site/Thumbs.db", nullptr},
        {"site/3/1.b3dm", "3/1.b3dm"},
    };
    for (const auto& c : cases) {
        zip::Entry entry;
        entry.name = c.entry;
        auto name = packable(entry, "site/");
        if (c.name == nullptr) {
            EXPECT_FALSE(name) << c.entry;
        } else {
            EXPECT_EQ(name.value_or("<left out>"), c.name) << c.entry;
        }
    }
    zip::Entry top;
    top.name = "@3dtilesIndex1@";
    EXPECT_FALSE(packable(top, ""));
}

TEST(InspectArchive, KindCountAndBytes) {
    TempDir tmp;
    const fs::path& t = tmp.path();
    make_zip(t / "city.3tz", {"tileset.json", "a.b3dm", "@3dtilesIndex1@"});
    auto info = discover(t / "city.3tz");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->kind, "3tz");
    EXPECT_EQ(info->file_count, 2u);
    EXPECT_EQ(std::get<ZipSource>(info->source).prefix, "");

    // A root spelled in capitals is read under its own name.
    make_zip(t / "upper.ZIP", {"README", "Site/", "Site/TILESET.JSON", "Site/a.b3dm"});
    info = discover(t / "upper.ZIP");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->kind, "tileset-zip");
    EXPECT_EQ(info->version, "1.0");
    EXPECT_EQ(info->file_count, 2u);
    EXPECT_EQ(std::get<ZipSource>(info->source).prefix, "Site/");
    // ...and packs under the name readers look for.
    ASSERT_TRUE(pack_tileset_stage((t / "upper.ZIP").string(), "out", t / "upper.3tz", t / "upper.3tz",
                                   [](const std::string&, double) {}, [] { return false; }));
    testing::check_3tz(t / "upper.3tz", {"tileset.json", "a.b3dm"}, false);

    make_zip(t / "alone.zip", {"site/tileset.json", "readme.txt"});
    EXPECT_EQ(discover(t / "alone.zip").error(),
              "This zip only has a tileset.json \u2014 no tile content beside it to pack.");
    make_zip(t / "none.zip", {"a.json"});
    EXPECT_EQ(discover(t / "none.zip").error(),
              "No tileset.json in this zip \u2014 it doesn't look like a 3D Tiles tileset.");
    testing::put(t / "text.zip", "not a zip at all");
    EXPECT_TRUE(discover(t / "text.zip").error().starts_with("Not a readable zip: "));
    EXPECT_EQ(discover(t / "missing.zip").error(),
              "Couldn't open " + (t / "missing.zip").string() + ": No such file or directory");
}

}  // namespace
}  // namespace orvane::tilesets
