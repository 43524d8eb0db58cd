#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/conf_xml.hpp"
#include "tile_packages/archive.hpp"
#include "tile_packages/parse_conf.hpp"
#include "tile_packages/validate.hpp"

namespace orvane::tile_packages {
namespace {

using testing::ConfFields;
using testing::conf_xml;

// parse_conf then validate: the level range, or the message of the first
// step that fails.
std::string verdict(const std::string& xml) {
    auto scheme = parse_conf(xml);
    if (!scheme) return scheme.error();
    auto levels = validate(*scheme);
    if (!levels) return levels.error();
    return std::to_string(levels->lowest) + ".." + std::to_string(levels->highest);
}

const std::string kStorage =
    " storage format, not a compact cache (V1 or V2) this tool reads. Re-export it as a compact "
    "cache from ArcGIS Pro.";
const std::string kOrigin =
    "this .tpk uses a non-standard tile origin (not the Web Mercator top-left); its levels can't "
    "be mapped to standard web tiles.";
std::string resolution_message(std::uint64_t level) {
    return "this .tpk uses a non-standard tiling scheme (level " + std::to_string(level) +
           " resolution doesn't match the standard web map scale). Re-export as .tpkx from ArcGIS "
           "Pro.";
}
std::string wkid_message(const std::string& wkid) {
    return "this .tpk isn't in Web Mercator (spatial reference WKID " + wkid +
           "). Orvane tiles are Web Mercator; re-project the cache in ArcGIS Pro first.";
}
const std::string kNoLevels = "this .tpk has no cache levels (no LODInfo in conf.xml).";

TEST(ConfValidation, EachRuleAndItsMessage) {
    struct Case {
        const char* what;
        std::function<void(ConfFields&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"standard cache", [](ConfFields&) {}, "0..2"},
        {"storage in capitals", [](ConfFields& f) { f.storage = "ESRIMAPCACHESTORAGEMODECOMPACT"; },
         "0..2"},
        {"storage with spaces around it",
         [](ConfFields& f) { f.storage = "\n  esriMapCacheStorageModeCompact \t"; }, "0..2"},
        {"V2 storage", [](ConfFields& f) { f.storage = "esriMapCacheStorageModeCompactV2"; }, "0..2"},
        {"exploded storage",
         [](ConfFields& f) { f.storage = "esriMapCacheStorageModeExploded"; },
         "this .tpk uses the \u201CesriMapCacheStorageModeExploded\u201D" + kStorage},
        {"no StorageFormat", [](ConfFields& f) { f.storage.reset(); },
         "this .tpk uses an unknown" + kStorage},
        {"empty StorageFormat", [](ConfFields& f) { f.storage = ""; },
         "this .tpk uses an unknown" + kStorage},
        {"512 px tiles", [](ConfFields& f) { f.tile_cols = "512"; },
         "this .tpk uses 512px tiles; only standard 256px caches are supported."},
        {"TileCols abc", [](ConfFields& f) { f.tile_cols = "abc"; }, "0..2"},
        {"TileCols 256.0", [](ConfFields& f) { f.tile_cols = "256.0"; }, "0..2"},
        {"TileCols +512", [](ConfFields& f) { f.tile_cols = "+512"; },
         "this .tpk uses 512px tiles; only standard 256px caches are supported."},
        {"no TileCols", [](ConfFields& f) { f.tile_cols.reset(); }, "0..2"},
        {"WKID 3857", [](ConfFields& f) { f.wkid = "3857"; }, "0..2"},
        {"WKID 102113", [](ConfFields& f) { f.wkid = "102113"; }, "0..2"},
        {"WKID 4326", [](ConfFields& f) { f.wkid = "4326"; }, wkid_message("4326")},
        {"WKID -3857", [](ConfFields& f) { f.wkid = "-3857"; }, wkid_message("-3857")},
        {"no WKID (LatestWKID does not count)", [](ConfFields& f) { f.wkid.reset(); },
         wkid_message("0")},
        {"origin half a unit off on both axes",
         [](ConfFields& f) {
             f.origin_x = "-20037508.842789244";
             f.origin_y = "20037507.842789244";
         },
         "0..2"},
        {"origin two units off on one axis",
         [](ConfFields& f) { f.origin_y = "20037510.342789244"; }, kOrigin},
        {"no TileOrigin",
         [](ConfFields& f) {
             f.origin_x.reset();
             f.origin_y.reset();
         },
         kOrigin},
        {"NaN origin", [](ConfFields& f) { f.origin_x = "NaN"; }, kOrigin},
        {"infinite origin", [](ConfFields& f) { f.origin_y = "inf"; }, kOrigin},
        {"level 1 resolution 79000 (0.93 % off)",
         [](ConfFields& f) { f.lods = {{"0", "156543.03392804097"}, {"1", "79000"}}; }, "0..1"},
        {"level 1 resolution 79100 (1.06 % off)",
         [](ConfFields& f) { f.lods = {{"0", "156543.03392804097"}, {"1", "79100"}}; },
         resolution_message(1)},
        {"NaN resolution", [](ConfFields& f) { f.lods = {{"3", "NaN"}}; }, resolution_message(3)},
        {"infinite resolution", [](ConfFields& f) { f.lods = {{"2", "inf"}}; },
         resolution_message(2)},
        {"zero resolution", [](ConfFields& f) { f.lods = {{"0", "0"}}; }, resolution_message(0)},
        {"level too high for any resolution", [](ConfFields& f) { f.lods = {{"4000000000", "1e-300"}}; },
         resolution_message(4000000000)},
        {"LODInfo without Resolution dropped",
         [](ConfFields& f) { f.lods = {{"5", ""}, {"3", "19567.879240999901"}}; }, "3..3"},
        {"LODInfo with LevelID -1 dropped",
         [](ConfFields& f) { f.lods = {{"-1", "1"}, {"1", "78271.516963999893"}}; }, "1..1"},
        {"every LODInfo dropped", [](ConfFields& f) { f.lods = {{"", "1"}, {"2", ""}}; },
         kNoLevels},
        {"no LODInfo", [](ConfFields& f) { f.lods.clear(); }, kNoLevels},
        {"levels out of order",
         [](ConfFields& f) {
             f.lods = {{"2", "39135.758482000099"}, {"0", "156543.03392799999"},
                       {"1", "78271.516963999893"}};
         },
         "0..2"},
        {"checks in order: storage, 512 px, WKID 4326",
         [](ConfFields& f) {
             f.storage = "esriMapCacheStorageModeCompactV3";
             f.tile_cols = "512";
             f.wkid = "4326";
         },
         "this .tpk uses the \u201CesriMapCacheStorageModeCompactV3\u201D" + kStorage},
        // The resolution decides the zoom, not the LevelID.
        {"LevelIDs 0-2 at the resolutions of zooms 2-4",
         [](ConfFields& f) {
             f.lods = {{"0", "39135.758482000099"}, {"1", "19567.879240999901"},
                       {"2", "9783.9396204999593"}};
         },
         "2..4"},
        {"levels skipping a zoom",
         [](ConfFields& f) { f.lods = {{"0", "78271.516963999893"}, {"1", "19567.879240999901"}}; },
         "1..3"},
        {"a level between two zooms",
         [](ConfFields& f) { f.lods = {{"0", "78271.516963999893"}, {"1", "55000"}}; },
         resolution_message(1)},
        {"no levels reported before anything else",
         [](ConfFields& f) {
             f.lods.clear();
             f.storage.reset();
         },
         kNoLevels},
        {"document type declaration",
         [](ConfFields& f) { f.prolog = "<!DOCTYPE CacheInfo [<!ENTITY x \"y\">]>"; },
         "conf.xml parse error: document type declarations are not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfFields fields;
        c.change(fields);
        EXPECT_EQ(verdict(conf_xml(fields)), c.expected);
    }
}

TEST(ConfParsing, ValuesAreTheFirstTextChildOfTheFirstElementOfThatName) {
    struct Case {
        const char* xml;
        std::int64_t wkid;
        std::uint32_t tile_cols;
    };
    const Case cases[] = {
        {"<a><WKID>3857</WKID><WKID>4326</WKID></a>", 3857, 256},
        {"<a><b><WKID><![CDATA[ 4326 ]]></WKID></b></a>", 4326, 256},
        {"<a><s:WKID xmlns:s='u'>+3857</s:WKID></a>", 3857, 256},
        {"<a><LatestWKID>3857</LatestWKID><WKIDs>1</WKIDs></a>", 0, 256},
        {"<a><WKID><!-- c -->3857</WKID></a>", 0, 256},
        {"<a><WKID><x>3857</x></WKID></a>", 0, 256},
        {"<a><WKID/></a>", 0, 256},
        {"<a><WKID>99999999999999999999</WKID><TileCols>4294967296</TileCols></a>", 0, 256},
        {"<a><WKID>1 2</WKID><TileCols>-256</TileCols></a>", 0, 256},
        {"<WKID>102100</WKID>", 102100, 256},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' ?><a><WKID>3857</WKID></a>", 3857, 256},
        {"<a><TileCols>\t0512\n</TileCols></a>", 0, 512},
        {"<a><TileCols>++512</TileCols></a>", 0, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto scheme = parse_conf(c.xml);
        ASSERT_TRUE(scheme) << scheme.error();
        EXPECT_EQ(scheme->wkid, c.wkid);
        EXPECT_EQ(scheme->tile_cols, c.tile_cols);
    }
}

TEST(ConfParsing, OriginComesFromTheFirstTileOrigin) {
    auto scheme = parse_conf(
        "<a><X>9</X><TileOrigin><Y>2.5</Y></TileOrigin><TileOrigin><X>7</X></TileOrigin></a>");
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->origin_x, 0.0);
    EXPECT_EQ(scheme->origin_y, 2.5);
    EXPECT_TRUE(scheme->storage_format.empty());
    EXPECT_FALSE(scheme->compact);
}

TEST(ConfParsing, MalformedXmlIsReportedWithTheParsersDescription) {
    for (const char* xml : {"", "<a>", "<a></b>", "not xml at all"}) {
        SCOPED_TRACE(xml);
        auto scheme = parse_conf(xml);
        ASSERT_FALSE(scheme);
        EXPECT_TRUE(scheme.error().starts_with("conf.xml parse error: ")) << scheme.error();
        EXPECT_GT(scheme.error().size(), std::string("conf.xml parse error: ").size());
    }
}

TEST(ConfEntry, PrefersTheOneUnderLayers) {
    using Names = std::vector<std::string>;
    struct Case {
        Names names;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {{"conf.xml", "cache/Layers/conf.xml"}, "cache/Layers/conf.xml"},
        {{"CONF.XML"}, "CONF.XML"},
        {{"a/conf.xml", "b/conf.xml"}, "a/conf.xml"},
        {{"v101/TPK Root Name/conf.xml", "v101/Layers/Conf.Xml"}, "v101/Layers/Conf.Xml"},
        {{"myconf.xml", "conf.xml.bak", "layers/conf.xml/"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_conf(c.names), c.found);
    }
}

}  // namespace
}  // namespace orvane::tile_packages
