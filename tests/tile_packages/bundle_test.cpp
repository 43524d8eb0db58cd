#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/bundle_bytes.hpp"
#include "tile_packages/bundle_entry.hpp"
#include "tile_packages/bundle_name.hpp"
#include "tile_packages/bundle_tiles.hpp"

namespace orvane::tile_packages {
namespace {

using testing::BundleBuilder;
using testing::ByteVector;

TEST(BundleName, DecodesLevelRowAndColumn) {
    struct Case {
        const char* name;
        std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> address;
    };
    const Case cases[] = {
        {"_alllayers/L07/R0000C0080.bundle", std::tuple{7u, 0u, 128u}},
        {"Layers/_alllayers/L12/r00a0c00b0.bundle", std::tuple{12u, 160u, 176u}},
        {"x/L02/y/L05/R0000C0000.bundle", std::tuple{5u, 0u, 0u}},
        {"L05x/L3/R1C2.bundle", std::tuple{3u, 1u, 2u}},
        {"L007/R+1C+f.bundle", std::tuple{7u, 1u, 15u}},
        {"L4294967295/R0000ffffffffC000000000001.bundle",
         std::tuple{4294967295u, 0xffffffffu, 1u}},
        {"L03/R000C0000.bundle", std::nullopt},          // fields of 3 and 4 characters
        {"R0000C0000.bundle", std::nullopt},             // no level folder
        {"_alllayers/L03/R0000C0000.BUNDLE", std::nullopt},  // suffix in capitals
        {"L3/R00G0C0000.bundle", std::nullopt},          // not a hex digit
        {"L05x/R0000C0000.bundle", std::nullopt},        // L05x is no level folder
        {"L/R0000C0000.bundle", std::nullopt},
        {"L4294967296/R0000C0000.bundle", std::nullopt},  // level beyond 32 bits
        {"L3/R100000000C000000000.bundle", std::nullopt},  // row beyond 32 bits
        {"L3/R+C+.bundle", std::nullopt},
        {"L3/R-1C01.bundle", std::nullopt},
        {"L3/RC.bundle", std::nullopt},
        {"L3/X000C000.bundle", std::nullopt},
        {"L3/R0000X0000.bundle", std::nullopt},
        {"L3/R00000C0000.bundle", std::nullopt},  // odd length
        {"L3/R0000C0000.bundlx", std::nullopt},
        {"L3/.bundle", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BundleAddress> address = parse_bundle_name(c.name);
        ASSERT_EQ(address.has_value(), c.address.has_value());
        if (!address) continue;
        EXPECT_EQ(std::tuple(address->level, address->row0, address->col0), *c.address);
    }
}

TEST(BundleEntry, AnyLetterCaseUnderAllLayers) {
    EXPECT_TRUE(is_bundle_entry("v101/Layers/_alllayers/L00/R0000C0000.bundle"));
    EXPECT_TRUE(is_bundle_entry("X/_ALLLAYERS/L03/R0000C0000.BUNDLE"));
    EXPECT_FALSE(is_bundle_entry("v101/Layers/L00/R0000C0000.bundle"));
    EXPECT_FALSE(is_bundle_entry("v101/_alllayers/L00/R0000C0000.bundlx"));
    EXPECT_FALSE(is_bundle_entry("v101/_alllayers.bundle"));
    EXPECT_EQ(index_entry_name("A/_alllayers/L00/R0000C0000.bundle"),
              "A/_alllayers/L00/R0000C0000.bundlx");
}

using Tile = std::tuple<std::uint32_t, std::uint32_t, std::string>;

std::vector<Tile> walk(const BundleAddress& address, const ByteVector& index,
                       const ByteVector& bundle) {
    std::vector<Tile> tiles;
    auto done = visit_bundle_tiles(address, index, bundle,
                                   [&](std::uint32_t column, std::uint32_t row, Bytes data)
                                       -> std::expected<void, std::string> {
                                       tiles.emplace_back(column, row,
                                                          std::string(data.begin(), data.end()));
                                       return {};
                                   });
    EXPECT_TRUE(done);
    return tiles;
}

TEST(BundleTiles, RecordsRunDownEachColumn) {
    BundleBuilder b;
    b.add(0, "first");
    b.add(130, "record 130");
    b.add(16383, "last");
    const std::vector<Tile> tiles = walk({12, 256, 512}, b.index, b.bundle);
    EXPECT_EQ(tiles, (std::vector<Tile>{{512, 256, "first"}, {513, 258, "record 130"},
                                         {639, 383, "last"}}));
}

TEST(BundleTiles, DamageCostsOnlyTheTilesConcerned) {
    struct Case {
        const char* what;
        std::function<void(BundleBuilder&)> damage;
        BundleAddress address;
        std::vector<Tile> expected;
    };
    const BundleAddress level4{4, 0, 0};
    const Case cases[] = {
        {"intact", [](BundleBuilder&) {}, level4, {{0, 0, "a"}, {0, 5, "b"}, {1, 0, "c"}}},
        {"index of 101 bytes keeps records 0 to 16",
         [](BundleBuilder& b) { b.index.resize(101); }, level4, {{0, 0, "a"}, {0, 5, "b"}}},
        {"index shorter than its header", [](BundleBuilder& b) { b.index.resize(10); }, level4, {}},
        {"offset 3 bytes before the end",
         [](BundleBuilder& b) { testing::set_record(b.index, 5, b.bundle.size() - 3); }, level4,
         {{0, 0, "a"}, {1, 0, "c"}}},
        {"offset past the end",
         [](BundleBuilder& b) { testing::set_record(b.index, 5, 0xFFFFFFFFFFull); }, level4,
         {{0, 0, "a"}, {1, 0, "c"}}},
        {"length past the end",
         [](BundleBuilder& b) { testing::put_le(b.bundle, 60, 0xFFFFFFFFull, 4); }, level4,
         {{0, 5, "b"}, {1, 0, "c"}}},
        {"zero length", [](BundleBuilder& b) { testing::put_le(b.bundle, 60, 0, 4); }, level4,
         {{0, 5, "b"}, {1, 0, "c"}}},
        {"two records at the same data",
         [](BundleBuilder& b) { testing::set_record(b.index, 3, 60); }, level4,
         {{0, 0, "a"}, {0, 3, "a"}, {0, 5, "b"}, {1, 0, "c"}}},
        {"level 1 keeps positions below 2", [](BundleBuilder&) {}, BundleAddress{1, 0, 0},
         {{0, 0, "a"}, {1, 0, "c"}}},
        {"bundle outside its level", [](BundleBuilder&) {}, BundleAddress{4, 0, 16}, {}},
        {"level 40 with columns beyond 32 bits", [](BundleBuilder&) {},
         BundleAddress{40, 0xFFFFFFFFu, 0xFFFFFFFFu}, {{0xFFFFFFFFu, 0xFFFFFFFFu, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BundleBuilder b;
        b.add(0, "a");
        b.add(5, "b");
        b.add(128, "c");
        c.damage(b);
        EXPECT_EQ(walk(c.address, b.index, b.bundle), c.expected);
    }
}

TEST(BundleTiles, AFailingActionEndsTheWalkWithItsMessage) {
    BundleBuilder b;
    b.add(0, "a");
    b.add(1, "b");
    int calls = 0;
    auto done = visit_bundle_tiles({3, 0, 0}, b.index, b.bundle,
                                   [&](std::uint32_t, std::uint32_t, Bytes)
                                       -> std::expected<void, std::string> {
                                       ++calls;
                                       return std::unexpected("writing tile: disk full");
                                   });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "writing tile: disk full");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orvane::tile_packages
