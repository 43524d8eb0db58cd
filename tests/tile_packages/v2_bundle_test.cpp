// .tpkx packages made here: a root.json and V2 bundles zipped by Python's
// zipfile, stored and deflated (the reader reads the two differently: by
// range, or from the inflating stream), and a .tpk whose conf.xml names the
// V2 layout.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engines/step_runner.hpp"
#include "mbtiles_reader.hpp"
#include "support/bundle_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/tpk_maker.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace orvane::tile_packages {
namespace {

namespace fs = std::filesystem;
using testing::kJpegStart;
using testing::kPngSignature;
using testing::V2BundleBuilder;
using testing::ZipMember;

const std::string kPng = kPngSignature + "png tile";
const std::string kOtherPng = kPngSignature + "another one";

// A root.json of a standard cache: levels 0 to `top`, the packet size given.
std::string root_json(unsigned top, unsigned packet = 128,
                      const std::string& storage = "esriMapCacheStorageModeCompactV2") {
    std::string lods;
    for (unsigned level = 0; level <= top; ++level) {
        lods += (level ? "," : "") + std::string("{\"level\":") + std::to_string(level) +
                ",\"resolution\":" + std::to_string(156543.03392804097 / (1u << level)) + "}";
    }
    return R"({"tileInfo":{"rows":256,"cols":256,"origin":{"x":-20037508.342787,"y":20037508.342787},)"
           R"("spatialReference":{"wkid":102100,"latestWkid":3857},"lods":[)" +
           lods + R"(]},"storageInfo":{"storageFormat":")" + storage + R"(","packetSize":)" +
           std::to_string(packet) + "}}";
}

struct Read {
    std::string error;  // "" on success
    std::map<std::string, std::string> tiles = {};  // "z/x/tms row"
    std::string note = {};
};

Read convert(const std::vector<ZipMember>& members, const char* name = "made.tpkx") {
    TempDir dir;
    testing::write_zip(dir.path() / name, members);
    auto report = to_mbtiles((dir.path() / name).string(), dir.path() / "out.mbtiles", [](double) {},
                             [] { return false; });
    if (!report) return {report.error()};
    return {"", testing::read_mbtiles(dir.path() / "out.mbtiles").tiles, read_note(*report)};
}

const std::string kNoTiles = "no tiles could be read from this .tpkx (it may be empty or corrupt).";

TEST(V2Bundles, RecordsAndDamageInStoredAndDeflatedBundles) {
    struct Case {
        const char* what;
        std::function<std::string()> bundle;  // the bundle of level 7 at R0000C0000
        std::string error;                     // expected failure, or
        std::map<std::string, std::string> tiles = {};
        unsigned packet = 128;
    };
    const std::vector<Case> cases = {
        {"records at both ends of the index, row by row",
         [] {
             V2BundleBuilder b;
             b.add(0, kPng);
             b.add(1, kOtherPng);                 // next column
             b.add(128 * 128 - 1, kJpegStart);  // the last column of the last row
             return b.text();
         },
         "", {{"7/0/127", kPng}, {"7/1/127", kOtherPng}, {"7/127/0", kJpegStart}}},
        {"tiles stored in the other order than their records",
         [] {
             V2BundleBuilder b;
             b.add(5, kOtherPng);
             b.add(2, kPng);
             return b.text();
         },
         "", {{"7/2/127", kPng}, {"7/5/127", kOtherPng}}},
        {"two records of one tile's bytes",
         [] {
             V2BundleBuilder b;
             const auto at = b.add(0, kPng);
             b.point(128, at, kPng.size());
             return b.text();
         },
         "", {{"7/0/127", kPng}, {"7/0/126", kPng}}},
        {"zero sizes, offsets and sizes past the end are passed over",
         [] {
             V2BundleBuilder b;
             const auto at = b.add(0, kPng);
             b.point(1, at, 0);
             b.point(2, b.bundle.size() + 10, 4);
             b.point(3, at, b.bundle.size());  // runs past the end
             b.point(4, at, kPng.size());  // ends at the bundle's last byte
             return b.text();
         },
         "", {{"7/0/127", kPng}, {"7/4/127", kPng}}},
        {"bytes that are no image are left out",
         [] {
             V2BundleBuilder b;
             b.add(0, kPng.substr(4));  // the signature's start lost
             b.add(1, kPng);
             return b.text();
         },
         "", {{"7/1/127", kPng}}},
        {"a packet size of 64",
         [] {
             V2BundleBuilder b(64);
             b.add(0, kPng);
             b.add(64, kOtherPng);  // the second row
             b.add(64 * 64 - 1, kJpegStart);
             return b.text();
         },
         "", {{"7/0/127", kPng}, {"7/0/126", kOtherPng}, {"7/63/64", kJpegStart}}, 64},
        {"a truncated header", [] { return std::string(40, '\0'); }, kNoTiles},
        {"an index cut after its first records",
         [] {
             V2BundleBuilder b;
             b.add(0, kPng);
             b.add(1, kOtherPng);
             // The bundle ends inside record 2: only records 0 and 1 are whole.
             std::string head = b.text().substr(0, 64 + 8 * 2 + 5);
             return head;
         },
         kNoTiles},
        {"an empty index", [] { return V2BundleBuilder().text(); }, kNoTiles},
    };
    for (const bool deflate : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (deflate ? ", deflated" : ", stored"));
            const Read read = convert({{"root.json", root_json(7, c.packet)},
                                       {"tile/L07/R0000C0000.bundle", c.bundle(), deflate}});
            EXPECT_EQ(read.error, c.error);
            EXPECT_EQ(read.tiles, c.tiles);
        }
    }
}

TEST(V2Bundles, ThePackageSaysWhatItLeftOutMixedOrOverlapped) {
    V2BundleBuilder first;
    first.add(0, kPng);
    first.add(1, kJpegStart + "photo");
    first.add(2, "GIF89a");
    V2BundleBuilder again;
    again.add(0, kOtherPng);
    const Read read = convert({{"root.json", root_json(7)},
                               {"tile/L07/R0000C0000.bundle", first.text()},
                               {"extra/L07/R0000C0000.bundle", again.text()}});
    ASSERT_EQ(read.error, "");
    // Both image types kept as stored; the later bundle's tile stays.
    EXPECT_EQ(read.tiles, (std::map<std::string, std::string>{{"7/0/127", kOtherPng},
                                                              {"7/1/127", kJpegStart + "photo"}}));
    EXPECT_EQ(read.note,
              "1 damaged tile was left out. The package mixes image types (2 PNG and 1 JPEG tiles); "
              "they are kept as stored. Two bundles of the package cover the same tiles; the later "
              "one's tiles were kept.");
}

TEST(V2Bundles, RootJsonIsValidatedWithItsOwnSentences) {
    struct Case {
        const char* what;
        std::string root;
        std::string error;
    };
    const Case cases[] = {
        {"not JSON", "{\"tileInfo\":", "root.json parse error: not valid JSON"},
        {"512 px tiles", [] {
             std::string r = root_json(2);
             r.replace(r.find("\"cols\":256"), 10, "\"cols\":512");
             return r;
         }(), "this .tpkx uses 512px tiles; only standard 256px caches are supported."},
        {"exploded storage", root_json(2, 128, "esriMapCacheStorageModeExploded"),
         "this .tpkx uses the \u201CesriMapCacheStorageModeExploded\u201D storage format, not a compact "
         "cache (V1 or V2) this tool reads. Re-export it as a compact cache from ArcGIS Pro."},
        {"a packet size of 0", root_json(2, 0),
         "this .tpkx declares bundles of 0 x 0 tiles; this tool reads bundles of at most 1024 x 1024."},
        {"no lods", R"({"tileInfo":{"lods":[]}})", "this .tpkx has no cache levels (no lods in root.json)."},
        {"a level matching no web zoom", [] {
             std::string r = root_json(2);
             r.replace(r.find("\"resolution\":39135"), 18, "\"resolution\":30000");
             return r;
         }(), "this .tpkx uses a non-standard tiling scheme (level 2 resolution doesn't match the standard web "
              "map scale)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V2BundleBuilder b;
        b.add(0, kPng);
        EXPECT_EQ(convert({{"root.json", c.root}, {"tile/L02/R0000C0000.bundle", b.text()}}).error, c.error);
    }
    EXPECT_EQ(convert({{"tile/L02/R0000C0000.bundle", V2BundleBuilder().text()}}).error,
              "no root.json found inside this .tpkx.");
    EXPECT_EQ(convert({{"root.json", root_json(2)}, {"thumbnail.png", kPng}}).error,
              "this .tpkx contains no tile bundles.");
}

// An exploded V2 cache (conf.xml naming esriMapCacheStorageModeCompactV2,
// bundles without .bundlx) zipped as a .tpk: its tiles as Python reads them.
TEST(V2Bundles, ATpkOfV2BundlesIsReadToo) {
    TempDir dir;
    const fs::path tpk = dir.path() / "layers.tpk";
    const char* script = R"PY(
import json, struct, sys, tarfile, zipfile
tar = tarfile.open(sys.argv[1])
tiles = {}
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as out:
    for member in tar.getmembers():
        if member.isfile():
            out.writestr(member.name, tar.extractfile(member).read())
bundle = tar.extractfile("Layers/_alllayers/L01/R0000C0000.bundle").read()
for i in range(128 * 128):
    (value,) = struct.unpack_from("<Q", bundle, 64 + 8 * i)
    offset, length = value & (2**40 - 1), value >> 40
    row, col = i // 128, i % 128
    if length and row < 2 and col < 2:
        tiles[f"1/{col}/{1 - row}"] = bundle[offset:offset + length].hex()
print(json.dumps(tiles))
)PY";
    auto expected = run_capture("/usr/bin/python3", {"-c", script,
                                (fs::path(ORVANE_SHARED_DATA) / "tpkx/Layers.tar").string(), tpk.string()}, {});
    ASSERT_TRUE(expected) << expected.error();
    std::map<std::string, std::string> want;
    const nlohmann::json tiles = nlohmann::json::parse(*expected);
    for (auto it = tiles.begin(); it != tiles.end(); ++it) {
        const std::string hex = it.value().get<std::string>();
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        want[it.key()] = bytes;
    }
    ASSERT_EQ(want.size(), 4u);
    auto report = to_mbtiles(tpk.string(), dir.path() / "out.mbtiles", [](double) {}, [] { return false; });
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(testing::read_mbtiles(dir.path() / "out.mbtiles").tiles, want);
}

}  // namespace
}  // namespace orvane::tile_packages
