#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mbtiles_reader.hpp"
#include "support/temp_dir.hpp"
#include "support/tpk_maker.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace orvane::tile_packages {
namespace {

using testing::bundle_name;
using testing::ConfFields;
using testing::kJpegStart;
using testing::kPngSignature;
using testing::record_of;
using testing::TpkMaker;
using testing::ZipMember;

const std::string kPng = kPngSignature + "tile";
const std::string kNoTiles = "no tiles could be read from this .tpk (it may be empty or corrupt).";
const std::string kWorld = "-180,-85.05112878,180,85.05112878";

struct Outcome {
    std::string error;  // empty on success
    std::uint64_t count = 0;
    testing::MbtilesContent content = {};
};

Outcome convert(const std::filesystem::path& input, const std::filesystem::path& output,
                const std::function<void(double)>& progress = [](double) {},
                const std::function<bool()>& cancelled = [] { return false; }) {
    auto written = to_mbtiles(input.string(), output, progress, cancelled);
    if (!written) return {written.error()};
    return {"", written->tiles, testing::read_mbtiles(output)};
}

ConfFields levels_0_to(unsigned highest) {
    ConfFields fields;
    fields.lods.clear();
    for (unsigned level = 0; level <= highest; ++level) {
        fields.lods.emplace_back(std::to_string(level),
                                 std::to_string(156543.03392804097 / (1u << level)));
    }
    return fields;
}

TEST(ToMbtiles, PackagesOfEachRule) {
    struct Case {
        const char* what;
        TpkMaker package;
        std::string error;                             // expected failure, or
        std::map<std::string, std::string> tiles = {};  // the tiles by zoom/column/tms row
        std::string bounds = "";                       // "" : not checked
    };
    const std::string l2 = bundle_name(2, 0, 0);
    std::vector<Case> cases;
    cases.push_back({"one tile at level 3, column 2, row 1",
                     TpkMaker().conf(levels_0_to(3)).bundle(bundle_name(3, 0, 0),
                                                            {{record_of(2, 1), kPng}}),
                     "", {{"3/2/6", kPng}}, "-90.000000,66.513260,-45.000000,79.171335"});
    cases.push_back({"no tile at the highest level gives the world's bounds",
                     TpkMaker().conf(levels_0_to(2)).bundle(bundle_name(1, 0, 0), {{0, kPng}}),
                     "", {{"1/0/1", kPng}}, kWorld});
    cases.push_back({"deflated bundle and index", TpkMaker().conf().bundle(l2, {{3, kPng}}, true), "",
                     {{"2/0/0", kPng}}});
    cases.push_back({"bundle names of the wrong form are skipped",
                     TpkMaker()
                         .conf()
                         .bundle("Layers/_alllayers/L02/R000C0000.bundle", {{0, "a"}})
                         .bundle("Layers/_alllayers/L01/R0000C0000.BUNDLE", {{0, "b"}})
                         .bundle("Layers/_alllayers/R0000C0000.bundle", {{0, "c"}})
                         .bundle("Layers/_alllayers/L02/R00G0C0000.bundle", {{0, "d"}})
                         .bundle(l2, {{1, kPng}}),
                     "", {{"2/0/2", kPng}}});
    cases.push_back({"a level the configuration lacks is skipped",
                     TpkMaker().conf().bundle(bundle_name(5, 0, 0), {{0, "z5"}}).bundle(l2, {{0, kPng}}),
                     "", {{"2/0/3", kPng}}});
    {
        ConfFields level40;
        level40.lods = {{"40", "1.4237571257781982e-07"}};
        cases.push_back({"a level of 40 matches no web zoom",
                         TpkMaker().conf(level40).bundle("Layers/_alllayers/L40/R0000C0000.bundle",
                                                         {{0, kPng}}),
                         "this .tpk uses a non-standard tiling scheme (level 40 resolution doesn't "
                         "match the standard web map scale). Re-export as .tpkx from ArcGIS Pro."});
    }
    cases.push_back({"short index", TpkMaker().conf().member({l2, "\0\0\0\0x", false}).member(
                         {l2.substr(0, l2.size() - 7) + ".bundlx", std::string(20, '\0')}),
                     kNoTiles});
    {
        TpkMaker damaged = TpkMaker().conf().bundle(l2, {{0, kPng}, {1, kPng + "2"}, {2, "x"}});
        // Bundle: 60-byte header, then the three tiles; the second one's
        // length runs past the end and the third's is zero.
        testing::ByteVector bundle(damaged.members[1].data.begin(), damaged.members[1].data.end());
        testing::put_le(bundle, 60 + 4 + kPng.size(), 0x7FFFFFFF, 4);
        testing::put_le(bundle, 60 + 8 + 2 * kPng.size() + 1, 0, 4);
        damaged.members[1].data = testing::text_of(bundle);
        // A record pointing far past the end of the bundle.
        testing::ByteVector index(damaged.members[2].data.begin(), damaged.members[2].data.end());
        testing::set_record(index, 3, 0xFFFFFFFFFFull);
        damaged.members[2].data = testing::text_of(index);
        cases.push_back({"offsets and lengths past the end, zero lengths", damaged, "",
                         {{"2/0/3", kPng}}});
    }
    {
        // Only the records are read from an index: 2 MiB after them are not.
        TpkMaker long_index = TpkMaker().conf().bundle(l2, {{record_of(3, 3), kPng}}, true);
        long_index.members[2].data += std::string(2u << 20, '\xFF');
        cases.push_back({"deflated index longer than its records", long_index, "",
                         {{"2/3/0", kPng}}});
    }
    cases.push_back({"positions outside the level",
                     TpkMaker().conf().bundle(l2, {{4, "row 4"}, {record_of(4, 0), "col 4"}}),
                     kNoTiles});
    cases.push_back({"missing index", TpkMaker().conf().member({l2, "bundle without index"}),
                     "missing entry in .tpk: Layers/_alllayers/L02/R0000C0000.bundlx"});
    cases.push_back({"no readable tile", TpkMaker().conf().bundle(l2, {}), kNoTiles});
    cases.push_back({"no bundles", TpkMaker().conf().member({"Layers/L02/R0000C0000.bundle", "x"}),
                     "this .tpk contains no tile bundles."});
    cases.push_back({"no configuration", TpkMaker().bundle(l2, {{0, kPng}}),
                     "no conf.xml found inside this .tpk."});
    cases.push_back({"validation failure", TpkMaker().conf({.wkid = "4326"}).bundle(l2, {{0, kPng}}),
                     "this .tpk isn't in Web Mercator (spatial reference WKID 4326). Orvane tiles "
                     "are Web Mercator; re-project the cache in ArcGIS Pro first."});
    cases.push_back({"position written twice keeps the last",
                     TpkMaker().conf().bundle(l2, {{0, kJpegStart + "first"}}).bundle(
                         "Layers/_alllayers/L2/R00C00.bundle", {{0, kPng}}),
                     "", {{"2/0/3", kPng}}});

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.package.write(dir.path() / "in.tpk");
        const Outcome out = convert(dir.path() / "in.tpk", dir.path() / "out.mbtiles");
        EXPECT_EQ(out.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(out.content.tiles, c.tiles);
        if (!c.bounds.empty()) {
            EXPECT_EQ(out.content.meta("bounds"), c.bounds);
        }
    }
}

TEST(ToMbtiles, MetadataRowsInTheirOrder) {
    struct Case {
        const char* input;
        std::string level3_tile, level4_tile;  // in archive order
        std::string name, format;
        std::uint64_t written = 2;
    };
    const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
    // The format is the type most tiles have, PNG on a tie.
    const Case cases[] = {
        {"roads.v2.tpk", kJpegStart + "jpeg", kJpegStart, "roads.v2", "jpg"},
        {"states.tpk", kPng, kJpegStart, "states", "png"},
        {"w.tpk", webp, webp + "x", "w", "webp"},
        // shorter than a JPEG signature: no image, left out
        {".tpk", "\xFF\xD8", kJpegStart, ".tpk", "jpg", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        TpkMaker()
            .conf(levels_0_to(4))
            .bundle(bundle_name(3, 0, 0), {{record_of(3, 5), c.level3_tile}})
            .bundle(bundle_name(4, 0, 0), {{record_of(4, 5), c.level4_tile}})
            .write(dir.path() / c.input);
        const Outcome out = convert(dir.path() / c.input, dir.path() / "out.mbtiles");
        ASSERT_EQ(out.error, "");
        EXPECT_EQ(out.count, c.written);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"name", c.name},
            {"format", c.format},
            {"type", "overlay"},
            {"version", "1.2"},
            {"minzoom", "0"},
            {"maxzoom", "4"},
            {"bounds", "-90.000000,40.979898,-67.500000,55.776573"},
            // at the lowest zoom that holds a tile
            {"center", c.written == 2 ? "-78.750000,48.378236,3" : "-78.750000,48.378236,4"},
        };
        EXPECT_EQ(out.content.metadata, expected);
        if (c.written == 2) {
            EXPECT_EQ(out.content.tiles.at("3/3/2"), c.level3_tile);
        }
        EXPECT_EQ(out.content.tiles.at("4/4/10"), c.level4_tile);
    }
}

}  // namespace
}  // namespace orvane::tile_packages

namespace orvane::tile_packages {
namespace {

TEST(ToMbtiles, ProgressAfterEachBundleReadAndCancellationBetweenBundles) {
    TempDir dir;
    TpkMaker maker;
    maker.conf(levels_0_to(4));
    for (unsigned k = 0; k < 4; ++k) {
        if (k == 1) {
            maker.bundle("Layers/_alllayers/L04/R0000C00000.bundle", {{0, kPng}});
            continue;
        }
        maker.bundle(bundle_name(k, 0, 0), {{0, kPng}});
    }
    maker.write(dir.path() / "in.tpk");

    std::vector<double> reported;
    const Outcome out = convert(dir.path() / "in.tpk", dir.path() / "out.mbtiles",
                                [&](double f) { reported.push_back(f); });
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.count, 3u);
    EXPECT_EQ(reported, (std::vector<double>{0.25 * 0.7, 0.75 * 0.7, 1.0 * 0.7}));

    // Cancelled while the second bundle is written: asked again before the
    // third one, nothing committed.
    int asked = 0;
    bool cancel = false;
    const Outcome cancelled = convert(
        dir.path() / "in.tpk", dir.path() / "out.mbtiles", [&](double) { cancel = true; },
        [&] {
            ++asked;
            return cancel;
        });
    EXPECT_EQ(cancelled.error, "cancelled");
    EXPECT_EQ(asked, 2);
}

TEST(ToMbtiles, AnExistingOutputIsReplacedOnlyOnceThePackageIsUsable) {
    TempDir dir;
    const std::filesystem::path output = dir.path() / "out.mbtiles";
    TpkMaker().conf().bundle(bundle_name(2, 0, 0), {{0, kPng}}).write(dir.path() / "good.tpk");
    TpkMaker().conf({.tile_cols = "512"}).bundle(bundle_name(2, 0, 0), {{0, kPng}}).write(
        dir.path() / "bad.tpk");
    std::ofstream(output) << "yesterday's output";

    EXPECT_EQ(convert(dir.path() / "bad.tpk", output).error,
              "this .tpk uses 512px tiles; only standard 256px caches are supported.");
    std::ifstream kept(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "yesterday's output");

    const Outcome replaced = convert(dir.path() / "good.tpk", output);
    EXPECT_EQ(replaced.error, "");
    EXPECT_EQ(replaced.content.tiles.size(), 1u);
}

TEST(ToMbtiles, UnreadableArchivesAndEntriesAreOneSentence) {
    TempDir dir;
    const std::string l2 = bundle_name(2, 0, 0);
    const std::string index = l2.substr(0, l2.size() - 7) + ".bundlx";
    auto with_bundle = [&](ZipMember bundle, ZipMember idx) {
        return TpkMaker().conf().member(std::move(bundle)).member(std::move(idx));
    };
    const std::string bundle = testing::text_of(testing::BundleBuilder().bundle);
    struct Case {
        const char* what;
        std::optional<TpkMaker> package;  // none: the file is written as text
        std::string starts_with;
    };
    const Case cases[] = {
        {"missing file", std::nullopt, "can't open "},
        {"not a ZIP archive", std::nullopt, "\u201Cin.tpk\u201D isn't a readable .tpk (zip): "},
        {"a bundle declaring more than it holds",
         with_bundle({l2, bundle, false, 1u << 30}, {index, std::string(81952, '\0')}),
         "reading " + l2 + ": "},
        {"a deflated index declaring a false size",
         with_bundle({l2, bundle}, {index, std::string(81952, '\0'), true, 4000}),
         "reading " + index + ": "},
        {"a deflated bundle declaring 4 GB",
         with_bundle({l2, bundle, true, 0xFFFFFFF0u}, {index, std::string(81952, '\0')}),
         "reading " + l2 + ": "},
        {"a conf.xml declaring 100 MB",
         TpkMaker().member({"Layers/conf.xml", testing::conf_xml({}), true, 100u << 20}),
         "reading Layers/conf.xml: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path input = dir.path() / "in.tpk";
        std::filesystem::remove(input);
        if (c.package) c.package->write(input);
        if (!c.package && std::string(c.what) != "missing file") std::ofstream(input) << "text";
        const Outcome out = convert(input, dir.path() / "out.mbtiles");
        EXPECT_TRUE(out.error.starts_with(c.starts_with)) << out.error;
        EXPECT_GT(out.error.size(), c.starts_with.size()) << out.error;
        EXPECT_EQ(out.error.find('\n'), std::string::npos) << out.error;
    }
}

}  // namespace
}  // namespace orvane::tile_packages

namespace orvane::tile_packages {
namespace {

// A MIXED cache (JPEG where opaque, PNG elsewhere) keeps both as stored and
// takes the type of most tiles; two layer folders filling the same tiles are
// named in the note.
TEST(ToMbtiles, MixedTypesAndOverlappingLayerFoldersAreSaidInTheNote) {
    TempDir dir;
    const std::string jpeg = kJpegStart + "opaque";
    TpkMaker()
        .conf(levels_0_to(2))
        .bundle(bundle_name(2, 0, 0), {{0, jpeg}, {1, jpeg}, {2, kPng}, {record_of(1, 0), jpeg}})
        .bundle(bundle_name(2, 0, 0, "Other"), {{3, kPng + "edge"}})
        .write(dir.path() / "mixed.tpk");
    auto report = to_mbtiles((dir.path() / "mixed.tpk").string(), dir.path() / "out.mbtiles",
                             [](double) {}, [] { return false; });
    ASSERT_TRUE(report) << report.error();
    const testing::MbtilesContent content = testing::read_mbtiles(dir.path() / "out.mbtiles");
    EXPECT_EQ(content.meta("format"), "jpg");
    EXPECT_EQ(content.tiles, (std::map<std::string, std::string>{
                                 {"2/0/3", jpeg}, {"2/0/2", jpeg}, {"2/0/1", kPng}, {"2/0/0", kPng + "edge"},
                                 {"2/1/3", jpeg}}));
    EXPECT_EQ(read_note(*report),
              "The package mixes image types (2 PNG and 3 JPEG tiles); they are kept as stored. Two "
              "bundles of the package cover the same tiles; the later one's tiles were kept.");
}

}  // namespace
}  // namespace orvane::tile_packages
