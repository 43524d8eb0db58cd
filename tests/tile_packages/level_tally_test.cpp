// Tiles per zoom from the bundles' indexes of a .tpk made here, read whole
// and from a sample of the bundles.

#include "tile_packages/level_tally.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/temp_dir.hpp"
#include "support/tpk_maker.hpp"

namespace orvane::tile_packages {
namespace {

using testing::bundle_name;
using testing::kPngSignature;
using testing::record_of;

std::string tile(std::size_t bytes) { return kPngSignature + std::string(bytes - kPngSignature.size(), 'x'); }

// Levels 0 to 8 of the standard grid; one tile at level 0, and at level 8
// four bundles, the k-th holding k + 1 tiles of 1000 bytes.
std::filesystem::path make_package(const TempDir& dir, bool deflate) {
    testing::ConfFields fields;
    fields.lods.clear();
    for (unsigned level = 0; level <= 8; ++level) {
        fields.lods.push_back({std::to_string(level), std::to_string(156543.03392799999 / std::pow(2.0, level))});
    }
    testing::TpkMaker maker;
    maker.conf(fields).bundle(bundle_name(0, 0, 0), {{0, tile(300)}}, deflate);
    for (unsigned k = 0; k < 4; ++k) {
        std::map<std::size_t, std::string> tiles;
        for (unsigned t = 0; t <= k; ++t) tiles[record_of(t, 2 * t)] = tile(1000);
        maker.bundle(bundle_name(8, (k / 2) * 128, (k % 2) * 128), tiles, deflate);
    }
    const auto path = dir.path() / (deflate ? "deflated.tpk" : "stored.tpk");
    maker.write(path);
    return path;
}

TEST(LevelTally, CountsEveryZoomFromItsIndexesOrFromASampleOfThem) {
    for (bool deflate : {false, true}) {
        TempDir dir;
        auto package = load_package(make_package(dir, deflate).string());
        ASSERT_TRUE(package) << package.error();
        auto whole = tally_levels(*package);
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_EQ(*whole, (std::vector<LevelTally>{{0, 1, 300}, {8, 10, 10000}})) << deflate;
        // Two of the four level-8 bundles looked at (the 1st and the 3rd, 1 + 3
        // tiles), scaled up to four.
        auto sampled = tally_levels(*package, 2);
        ASSERT_TRUE(sampled) << sampled.error();
        EXPECT_EQ(*sampled, (std::vector<LevelTally>{{0, 1, 300}, {8, 8, 8000}})) << deflate;
    }
}

}  // namespace
}  // namespace orvane::tile_packages
