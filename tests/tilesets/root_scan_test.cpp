// The root tileset read as it streams by: what it takes from where, where
// it stops, and that a huge document is never held.
#include "tilesets/root_scan.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "support/temp_dir.hpp"
#include "tilesets/discover.hpp"
#include "zip/zip_support.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;

ByteSource text_source(std::string_view& bytes, std::size_t piece = 7) {
    return [&bytes, piece](char* out, std::size_t capacity) -> std::expected<std::size_t, std::string> {
        const std::size_t n = std::min({capacity, piece, bytes.size()});
        std::memcpy(out, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    };
}

struct Scanned {
    std::expected<TilesetHead, std::string> head;
    std::vector<std::string> uris;
    std::size_t left = 0;  // bytes the scan did not read
};

Scanned scan(std::string_view json) {
    Scanned s;
    std::string_view rest = json;
    RootScanOptions options;
    options.content_uri = [&](std::string_view uri) { s.uris.emplace_back(uri); };
    s.head = scan_tileset(text_source(rest), options);
    s.left = rest.size();
    return s;
}

const std::string kPlacedBox = R"("boundingVolume":{"box":[0,0,0,1,0,0,0,1,0,0,0,1]})";
const std::string kTransform = R"("transform":[1,0,0,0,0,1,0,0,0,0,1,0,1266345.7357,-4726066.6256,4078049.8510,1])";

TEST(RootScan, TakesTheRootsVolumeAndTransformWhereverTheyStand) {
    std::string many(199, '1');
    for (std::size_t i = 1; i < many.size(); i += 2) many[i] = ',';
    const struct {
        const char* label;
        std::string json;
        bool located;
    } cases[] = {
        {"transform after the children", "{\"root\":{" + kPlacedBox + ",\"children\":[{\"transform\":[]}]," + kTransform + "}}", true},
        {"a child's volume and transform are not the root's",
         R"({"root":{"children":[{)" + kPlacedBox + "," + kTransform + "}]}}", false},
        {"the later of two volumes counts",
         "{\"root\":{" + kPlacedBox + ",\"boundingVolume\":{\"box\":[0,0]}," + kTransform + "}}", false},
        {"a box of more numbers than any volume keeps",
         "{\"root\":{\"boundingVolume\":{\"box\":[0,0,0," + many + "]}," + kTransform + "}}", true},
        {"one string far down a long box spoils it",
         "{\"root\":{\"boundingVolume\":{\"box\":[0,0,0," + many + ",\"x\"]}," + kTransform + "}}", false},
        {"a nested array inside a box spoils it",
         "{\"root\":{\"boundingVolume\":{\"box\":[0,0,0,[1]]}," + kTransform + "}}", false},
        {"a transform of more than sixteen numbers is ignored",
         "{\"root\":{\"boundingVolume\":{\"sphere\":[6378137,0,0,5]},\"transform\":[" + many + "]}}", true},
    };
    for (const auto& c : cases) {
        auto s = scan(c.json);
        ASSERT_TRUE(s.head) << c.label << ": " << s.head.error();
        EXPECT_EQ(s.head->location.has_value(), c.located) << c.label;
        if (c.located && std::string(c.label).starts_with("transform")) {
            EXPECT_NEAR(s.head->location->latitude, 40.0, 1e-3);
            EXPECT_NEAR(s.head->location->longitude, -75.0, 1e-3);
        }
    }
}

TEST(RootScan, StopsOnceTheRootAndTheAssetAreRead) {
    const std::string tail = ",\"extras\":[" + std::string(5000, '[') + " not json at all";
    auto stopped = scan(R"({"asset":{"version":"1.1"},"root":{"children":[]})" + tail);
    ASSERT_TRUE(stopped.head) << stopped.head.error();
    EXPECT_EQ(stopped.head->version, "1.1");
    EXPECT_GT(stopped.left, tail.size() - 10);

    // Without an asset before it, the rest is read for one.
    auto asset_later = scan(R"({"root":{},"geometricError":1,"asset":{"version":"1.0"}})");
    ASSERT_TRUE(asset_later.head);
    EXPECT_EQ(asset_later.head->version, "1.0");
    auto broken_later = scan(R"({"root":{}})" + tail);
    ASSERT_FALSE(broken_later.head);
    EXPECT_TRUE(broken_later.head.error().starts_with("tileset.json isn't valid JSON: "));
}

TEST(RootScan, ContentUrisOfEveryTileInOrder) {
    auto s = scan(R"({"asset":{"version":"1.1"},"root":{"content":{"uri":"a.b3dm"},"children":[
        {"contents":[{"uri":"b/1.glb"},{"uri":"b/2.glb"}],"children":[{"content":{"url":"old.b3dm"}}]},
        {"content":{"uri":"c.json","extras":{"uri":"not-content"}}},
        {"extras":{"content":{"uri":"not-a-tile"}}}]}})");
    ASSERT_TRUE(s.head) << s.head.error();
    EXPECT_EQ(s.uris, (std::vector<std::string>{"a.b3dm", "b/1.glb", "b/2.glb", "old.b3dm", "c.json"}));
}

TEST(RootScan, CancelledWhileReading) {
    std::string json = R"({"root":{"children":[)";
    for (int i = 0; i < 100000; ++i) json += "{},";
    json += "{}]}}";
    std::string_view rest = json;
    RootScanOptions options;
    options.cancelled = [] { return true; };
    auto head = scan_tileset(text_source(rest, 4096), options);
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error(), "cancelled");
    EXPECT_GT(rest.size(), json.size() / 2);
}

// A root tileset of 64 MB, its root's transform and the asset after a long
// run of numbers, in a folder and deflated in a zip of a few hundred
// kilobytes: inspection places it with its memory capped far below the
// document's size, as a reading of the whole document could not.
TEST(RootScan, AHugeRootTilesetIsReadInLittleMemory) {
    TempDir dir;
    const std::string program = R"PY(
import os, sys, zipfile
folder, archive = sys.argv[1], sys.argv[2]
head = b'{"geometricError":1,"root":{"boundingVolume":{"box":[0,0,0,1,0,0,0,1,0,0,0,1]},"children":['
tail = (b'0],"transform":[1,0,0,0,0,1,0,0,0,0,1,0,1266345.7357,-4726066.6256,4078049.8510,1]},'
        b'"asset":{"version":"1.1"}}')
chunk = b'0,' * 65536
os.makedirs(folder)
with open(os.path.join(folder, 'tileset.json'), 'wb') as f, zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('tileset.json', 'w') as member:
        for part in [head] + [chunk] * 512 + [tail]:
            f.write(part)
            member.write(part)
    z.writestr('0.b3dm', b'tile')
open(os.path.join(folder, '0.b3dm'), 'wb').write(b'tile')
)PY";
    const fs::path folder = dir.path() / "site";
    const fs::path archive = dir.path() / "site.zip";
    auto made = testing::run_python(dir.path(), program,
                                    testing::shell_quote(folder.string()) + " " + testing::shell_quote(archive.string()));
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_GT(fs::file_size(folder / "tileset.json"), 64u << 20);
    for (const fs::path& input : {folder, archive}) {
        EXPECT_EXIT(
            {
                std::ifstream statm("/proc/self/statm");
                std::uint64_t pages = 0;
                statm >> pages;
                rlimit cap{};
                getrlimit(RLIMIT_AS, &cap);
                cap.rlim_cur = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (48u << 20);
                setrlimit(RLIMIT_AS, &cap);
                auto info = discover(input);
                const bool placed = info && info->location && std::abs(info->location->latitude - 40.0) < 1e-3 &&
                                    info->version == "1.1";
                std::_Exit(placed ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << input;
    }
}

}  // namespace
}  // namespace orvane::tilesets
