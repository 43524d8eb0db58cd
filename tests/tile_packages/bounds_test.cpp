#include <gtest/gtest.h>

#include "tile_packages/bounds_wgs84.hpp"

namespace orvane::tile_packages {
namespace {

TEST(BoundsWgs84, DegreesOfATileBlock) {
    struct Case {
        std::optional<TileExtent> extent;
        std::uint32_t zoom;
        const char* bounds;
    };
    const Case cases[] = {
        {TileExtent{0, 0, 0, 0}, 0, "-180.000000,-85.051129,180.000000,85.051129"},
        {TileExtent{1, 0, 1, 0}, 1, "0.000000,0.000000,180.000000,85.051129"},
        {TileExtent{3, 5, 4, 6}, 4, "-112.500000,21.943046,-67.500000,55.776573"},
        {TileExtent{2, 1, 2, 1}, 3, "-90.000000,66.513260,-45.000000,79.171335"},
        {TileExtent{0, 0, 4294967295u, 4294967295u}, 32, "-180.000000,-85.051129,180.000000,85.051129"},
        {std::nullopt, 7, "-180,-85.05112878,180,85.05112878"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bounds_wgs84(c.extent, c.zoom), c.bounds);
    }
}

}  // namespace
}  // namespace orvane::tile_packages
