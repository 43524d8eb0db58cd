// Where a tileset's root lies in a folder and which files belong to it.
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "tilesets/find_dir_root.hpp"
#include "tilesets/is_tileset_json.hpp"
#include "tilesets/junk_component.hpp"
#include "tilesets/walk.hpp"
#include "tileset_fixture.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::names_of;
using testing::put;

TEST(JunkComponent, HiddenDesktopAndResourceFolders) {
    const struct {
        std::string_view component;
        bool junk;
    } cases[] = {
        {".DS_Store", true}, {".git", true},         {".", true},          {"", false},
        {"Thumbs.db", true}, {"THUMBS.DB", true},    {"desktop.ini", true}, {"DESKTOP.INI", true},
        {"__MACOSX", true},  {"__macosx", false},    {"a.b3dm", false},    {"thumbs.db.bak", false},
        {"x.", false},       {"tileset.json", false},
    };
    for (const auto& c : cases) EXPECT_EQ(junk_component(c.component), c.junk) << c.component;
    EXPECT_TRUE(has_junk_component("site/.git/config"));
    EXPECT_TRUE(has_junk_component("__MACOSX/site/tileset.json"));
    EXPECT_FALSE(has_junk_component("site//a.b3dm"));
    EXPECT_FALSE(has_junk_component("site/"));
}

TEST(FindDirRoot, BreadthFirstOverFourLevels) {
    TempDir tmp;
    const fs::path& t = tmp.path();
    const struct {
        const char* folder;
        std::initializer_list<std::string_view> files;
        const char* root;  // relative to the folder; nullptr for none
    } cases[] = {
        {"three", {"a/b/c/tileset.json"}, "a/b/c"},
        {"four", {"a/b/c/d/tileset.json"}, nullptr},
        {"siblings", {"b/tileset.json", "a/tileset.json"}, "a"},
        {"self", {"tileset.json", "a/tileset.json"}, "."},
        {"shallowest", {"a/b/tileset.json", "z/tileset.json"}, "z"},
        {"parents_first", {"a/x/y/tileset.json", "b/c/tileset.json"}, "b/c"},
        {"hidden", {".cache/tileset.json", "__MACOSX/tileset.json"}, nullptr},
        {"lower_macosx", {"__macosx/tileset.json"}, "__macosx"},
        {"capitalised", {"Tileset.json"}, nullptr},
    };
    for (const auto& c : cases) {
        make_tree(t / c.folder, c.files);
        auto root = find_dir_root(t / c.folder);
        if (c.root == nullptr) {
            EXPECT_FALSE(root) << c.folder << ": " << root.value_or("");
        } else {
            ASSERT_TRUE(root) << c.folder;
            EXPECT_TRUE(fs::equivalent(*root, t / c.folder / c.root)) << c.folder << ": " << *root;
        }
    }
    // A link to a folder is not descended, but a root file given as a link counts.
    make_tree(t / "elsewhere", {"tileset.json"});
    fs::create_directories(t / "linked");
    fs::create_directory_symlink(t / "elsewhere", t / "linked" / "site");
    EXPECT_FALSE(find_dir_root(t / "linked"));
    fs::create_symlink(t / "elsewhere" / "tileset.json", t / "linked" / "tileset.json");
    EXPECT_EQ(find_dir_root(t / "linked"), t / "linked");
}

TEST(IsTilesetJson, RegularFileNamedInAnyCase) {
    TempDir tmp;
    const fs::path& t = tmp.path();
    put(t / "TileSet.JSON");
    put(t / "notes.json");
    fs::create_directories(t / "dir" / "tileset.json");
    fs::create_symlink(t / "TileSet.JSON", t / "tileset.json");
    EXPECT_TRUE(is_tileset_json(t / "TileSet.JSON"));
    EXPECT_TRUE(is_tileset_json(t / "tileset.json"));  // a link to a file
    EXPECT_FALSE(is_tileset_json(t / "notes.json"));
    EXPECT_FALSE(is_tileset_json(t / "dir" / "tileset.json"));
    EXPECT_FALSE(is_tileset_json(t / "missing" / "tileset.json"));
}

TEST(Walk, DepthFirstByBytesWithoutJunkLinksOrTopIndex) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    make_tree(root, {"tileset.json", "b.b3dm", "a.b3dm", ".DS_Store", "Data/0.b3dm", "Data/sub/1.b3dm",
                     "__MACOSX/x", "Thumbs.db", "sub/DESKTOP.INI", "sub/.hidden/y", "__macosx",
                     "@3dtilesIndex1@", "sub/@3dtilesIndex1@"});
    fs::create_symlink(root / "a.b3dm", root / "link.b3dm");
    fs::create_directory_symlink(root / "Data", root / "linked_dir");
    ::mkfifo((root / "pipe").c_str(), 0644);

    FileList list{{"kept", "/kept", 7}};
    ASSERT_TRUE(walk(root, "", list));
    // The link to a file inside the folder is listed as that file; the link
    // to a folder is not descended.
    EXPECT_EQ(names_of(list),
              (std::vector<std::string>{"kept", "Data/0.b3dm", "Data/sub/1.b3dm", "__macosx", "a.b3dm",
                                        "b.b3dm", "link.b3dm", "sub/@3dtilesIndex1@", "tileset.json"}));
    EXPECT_EQ(list[1].path, root / "Data" / "0.b3dm");
    EXPECT_EQ(list[1].size, 11u);

    FileList prefixed;
    ASSERT_TRUE(walk(root / "Data", "p", prefixed));
    EXPECT_EQ(names_of(prefixed), (std::vector<std::string>{"p/0.b3dm", "p/sub/1.b3dm"}));
}

// Names 3TZ readers cannot look up (bytes that aren't UTF-8, NUL and other
// control characters) are refused, as in a ZIP source, shown escaped: the
// folder's own files, folders and links to files it holds. What is left out
// anyway (junk) doesn't matter.
TEST(Walk, NamesThatAreNotPlainTextAreRefusedShownEscaped) {
    const std::string refusal =
        "\u201D has a name that isn't plain text (bytes that aren't UTF-8, or control characters), so 3TZ "
        "readers can't find it. Rename it.";
    const struct {
        std::string what;
        std::string name;   // made under the tileset's folder
        std::string shown;  // "" walks
    } cases[] = {
        {"bytes that aren't UTF-8", "bad\xff\xfe.b3dm", "\u201Cbad\\xFF\\xFE.b3dm"},
        {"a line break and a tab", "a\n\tb.b3dm", "\u201Ca\\x0A\\x09b.b3dm"},
        {"a C1 control", "a\xC2\x85.b3dm", "\u201Ca\\u0085.b3dm"},
        {"DEL", "a\x7F.b3dm", "\u201Ca\\x7F.b3dm"},
        {"a folder's name", "d\x01r/0.b3dm", "\u201Cd\\x01r"},
        {"inside a folder", "Data/\x1b[31m.b3dm", "\u201CData/\\x1B[31m.b3dm"},
        {"a link to a file inside", "link\x02", "\u201Clink\\x02"},
        {"an accented letter", "caf\xC3\xA9.b3dm", ""},
        {"junk, left out", ".git/\x01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const fs::path root = tmp.path() / "site";
        make_tree(root, {"tileset.json"});
        if (c.name.starts_with("link")) {
            fs::create_symlink(root / "tileset.json", root / c.name);
        } else {
            fs::create_directories((root / c.name).parent_path());
            put(root / c.name);
        }
        auto files = tileset_files(root);
        if (c.shown.empty()) {
            EXPECT_TRUE(files) << files.error();
        } else {
            ASSERT_FALSE(files);
            EXPECT_EQ(files.error(), c.shown + refusal);
        }
    }
}

TEST(Walk, UnreadableFoldersAreNamed) {
    TempDir tmp;
    FileList none;
    auto missing = walk(tmp.path() / "missing", "", none);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Couldn't read " + (tmp.path() / "missing").string() +
                                   ": No such file or directory");
}

TEST(TilesetFiles, RootFileGivenAsLinkIsPackedUnderItsName) {
    TempDir tmp;
    make_tree(tmp.path() / "real", {"tileset.json"});
    const fs::path root = tmp.path() / "site";
    make_tree(root, {"a.b3dm"});
    fs::create_symlink(tmp.path() / "real" / "tileset.json", root / "tileset.json");
    fs::create_symlink(tmp.path() / "real" / "tileset.json", root / "other.json");
    auto files = tileset_files(root);
    ASSERT_TRUE(files);
    EXPECT_EQ(names_of(*files), (std::vector<std::string>{"a.b3dm", "tileset.json"}));
    EXPECT_EQ(files->back().size, testing::kMinimalTileset.size());

    // A link that leads nowhere is still passed over.
    fs::remove(tmp.path() / "real" / "tileset.json");
    EXPECT_EQ(names_of(tileset_files(root).value()), (std::vector<std::string>{"a.b3dm"}));
}

// What a file system that ignores letter case lists: the root was found by
// the exact name, the listing spells it otherwise.
TEST(TilesetFiles, RootListedInAnotherCaseIsPackedAsTilesetJson) {
    TempDir tmp;
    make_tree(tmp.path() / "one", {"TILESET.JSON", "a.b3dm", "sub/TileSet.json"});
    EXPECT_EQ(names_of(tileset_files(tmp.path() / "one").value()),
              (std::vector<std::string>{"tileset.json", "a.b3dm", "sub/TileSet.json"}));
    make_tree(tmp.path() / "two", {"TILESET.JSON", "Tileset.json", "a.b3dm"});
    EXPECT_EQ(names_of(tileset_files(tmp.path() / "two").value()),
              (std::vector<std::string>{"TILESET.JSON", "Tileset.json", "a.b3dm"}));
}

}  // namespace
}  // namespace orvane::tilesets
