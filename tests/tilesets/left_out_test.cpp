// Content that the root tileset refers to but that is never packed (hidden
// and junk names, links out of the folder) is named, not silently missing
// from the .3tz; links that stay inside the folder are packed.
#include <gtest/gtest.h>

#include <functional>

#include "archive_check.hpp"
#include "convert/in_process_stages.hpp"
#include "support/temp_dir.hpp"
#include "tilesets/discover.hpp"
#include "tileset_fixture.hpp"
#include "zip/zip_support.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::put;

std::string tileset_referring_to(std::initializer_list<std::string_view> uris) {
    std::string children;
    for (std::string_view uri : uris) {
        if (!children.empty()) children += ",";
        children += R"({"content":{"uri":")" + std::string(uri) + R"("}})";
    }
    return R"({"asset":{"version":"1.1"},"root":{"content":{"uri":"a.b3dm"},"children":[)" + children + "]}}";
}

const std::string kNeverPacked =
    "tileset.json refers to files that are never packed (hidden names, Thumbs.db or desktop.ini, or links that "
    "lead out of the folder): ";
const std::string kRename = ". Rename them, or put what the links lead to inside the folder.";

TEST(LeftOutContent, FolderReferencesToWhatIsNeverPackedAreNamed) {
    const struct {
        const char* label;
        std::function<void(const fs::path& site, const fs::path& outside)> make;
        std::initializer_list<std::string_view> uris;
        std::string error;                 // "" packs
        std::vector<std::string> entries;  // when it packs
    } cases[] = {
        {"a hidden folder's tile", [](const fs::path& site, const fs::path&) { put(site / ".hidden" / "b.b3dm"); },
         {".hidden/b.b3dm"}, kNeverPacked + "\u201C.hidden/b.b3dm\u201D" + kRename, {}},
        {"a junk name, reached through ./ and ..",
         [](const fs::path& site, const fs::path&) { put(site / "Thumbs.db"); },
         {"./x/../Thumbs.db?v=2"}, kNeverPacked + "\u201CThumbs.db\u201D" + kRename, {}},
        {"a percent-escaped hidden file",
         [](const fs::path& site, const fs::path&) { put(site / "t" / ".b 1.b3dm"); },
         {"t/%2Eb%201.b3dm"}, kNeverPacked + "\u201Ct/.b 1.b3dm\u201D" + kRename, {}},
        {"a link out of the folder",
         [](const fs::path& site, const fs::path& outside) {
             put(outside / "far.b3dm");
             fs::create_symlink(outside / "far.b3dm", site / "far.b3dm");
         },
         {"far.b3dm"}, kNeverPacked + "\u201Cfar.b3dm\u201D" + kRename, {}},
        {"a link to a folder",
         [](const fs::path& site, const fs::path&) {
             put(site / "real" / "c.b3dm");
             fs::create_directory_symlink(site / "real", site / "alias");
         },
         {"alias/c.b3dm"}, kNeverPacked + "\u201Calias/c.b3dm\u201D" + kRename, {}},
        {"six of them: five named",
         [](const fs::path& site, const fs::path&) {
             for (int i = 0; i < 6; ++i) put(site / ".h" / (std::to_string(i) + ".b3dm"));
         },
         {".h/0.b3dm", ".h/1.b3dm", ".h/2.b3dm", ".h/3.b3dm", ".h/4.b3dm", ".h/5.b3dm", ".h/5.b3dm"},
         kNeverPacked +
             "\u201C.h/0.b3dm\u201D, \u201C.h/1.b3dm\u201D, \u201C.h/2.b3dm\u201D, \u201C.h/3.b3dm\u201D, "
             "\u201C.h/4.b3dm\u201D and 1 more" + kRename,
         {}},
        {"a link to a file inside the folder is packed",
         [](const fs::path& site, const fs::path&) {
             put(site / "real" / "c.b3dm", "linked content");
             fs::create_symlink(site / "real" / "c.b3dm", site / "c.b3dm");
         },
         {"c.b3dm"}, "", {"tileset.json", "a.b3dm", "c.b3dm", "real/c.b3dm"}},
        {"junk nobody refers to, and addresses that are no files here",
         [](const fs::path& site, const fs::path& outside) {
             put(site / ".DS_Store");
             put(outside / "far.b3dm");
             fs::create_symlink(outside / "far.b3dm", site / "far.b3dm");
         },
         {"https://example.com/.DS_Store", "../far.b3dm", "{level}/.DS_Store", "/.DS_Store"}, "",
         {"tileset.json", "a.b3dm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        const fs::path site = tmp.path() / "site";
        make_tree(site, {"a.b3dm"});
        put(site / "tileset.json", tileset_referring_to(c.uris));
        c.make(site, tmp.path() / "outside");
        auto info = discover(site);
        auto packed = pack_tileset_stage(site.string(), "out.3tz", tmp.path() / "out.3tz",
                                         [](const std::string&, double) {}, [] { return false; });
        if (c.error.empty()) {
            ASSERT_TRUE(info) << info.error();
            ASSERT_TRUE(packed) << packed.error();
            testing::check_3tz(tmp.path() / "out.3tz", c.entries, false);
        } else {
            ASSERT_FALSE(info);
            EXPECT_EQ(info.error(), c.error);
            ASSERT_FALSE(packed);
            EXPECT_EQ(packed.error(), c.error);
        }
    }
}

TEST(LeftOutContent, ArchiveReferencesToJunkEntriesAreNamed) {
    TempDir tmp;
    const std::string program = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('site/tileset.json', sys.argv[2])
    z.writestr('site/a.b3dm', b'a')
    z.writestr('site/__MACOSX/b.b3dm', b'b')
    z.writestr('__MACOSX/c.b3dm', b'c')
)PY";
    for (const auto& [uri, error] : std::vector<std::pair<std::string, std::string>>{
             {"__MACOSX/b.b3dm", kNeverPacked + "\u201C__MACOSX/b.b3dm\u201D" + kRename},
             {"../__MACOSX/c.b3dm", ""}}) {
        SCOPED_TRACE(uri);
        const fs::path archive = tmp.path() / "in.zip";
        auto made = orvane::testing::run_python(tmp.path(), program,
                                                orvane::testing::shell_quote(archive.string()) + " " +
                                                    orvane::testing::shell_quote(tileset_referring_to({uri})));
        ASSERT_EQ(made.status, 0) << made.output;
        auto info = discover(archive);
        if (error.empty()) {
            EXPECT_TRUE(info) << info.error();
        } else {
            ASSERT_FALSE(info);
            EXPECT_EQ(info.error(), error);
        }
    }
}

}  // namespace
}  // namespace orvane::tilesets
