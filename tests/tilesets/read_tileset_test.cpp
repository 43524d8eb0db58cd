// The root tileset's version and placement on the globe.
#include "tilesets/read_tileset.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::tilesets {
namespace {

std::optional<LonLat> located(std::string_view json) {
    auto head = read_tileset(json);
    EXPECT_TRUE(head) << json;
    return head ? head->location : std::nullopt;
}

TEST(RootLocation, VolumesTransformsAndTheRangeTest) {
    constexpr double kNone = NAN;
    const struct {
        const char* root;
        double longitude;  // NAN: no location
        double latitude;
    } cases[] = {
        {R"({"boundingVolume":{"region":[-1.3,0.7,-1.2,0.8,0,100]}})", -71.620, 42.972},
        {R"({"boundingVolume":{"box":[0,0,0,1,0,0,0,1,0,0,0,1]},
             "transform":[1,0,0,0,0,1,0,0,0,0,1,0,1266345.7357,-4726066.6256,4078049.8510,1]})",
         -75.000, 40.000},
        {R"({"boundingVolume":{"sphere":[6378137,0,0,50]}})", 0, 0},
        {R"({"boundingVolume":{"sphere":[6378137,0,0]}})", 0, 0},
        {R"({"boundingVolume":{"box":[0,0,0,1,0,0,0,1,0,0,0,1]}})", kNone, kNone},
        {R"({"boundingVolume":{"box":[0,0,0]},"transform":[1,0,0,0,0,1,0,0,0,0,1,0,1266345,-4726066,4078049]})",
         kNone, kNone},
        {R"({"boundingVolume":{"region":[-1.3,0.7,-1.2],"sphere":[6378137,0,0,50]}})", 0, 0},
        {R"({"boundingVolume":{"box":[0,"0",0],"sphere":[0,6378137,0,1]}})", 90, 0},
        {R"({"boundingVolume":{"box":[6378137,0],"sphere":[6378137,0,0,50]}})", kNone, kNone},
        {R"({"boundingVolume":{"region":[-1.3,0.7,-1.2,"0.8"],"box":[0,0,6356752.314245,1]}})", 0, 90},
        {R"({"boundingVolume":{"sphere":[7000000,0,0,1]}})", kNone, kNone},
        {R"({"boundingVolume":{"sphere":[5999999,0,0,1]}})", kNone, kNone},
        {R"({"boundingVolume":{"sphere":[6000000,0,0,1]}})", 0, 0},
        {R"({"boundingVolume":{"sphere":[1e308,1e308,0,1]}})", kNone, kNone},
        {R"({"boundingVolume":{"region":[100,0.1,110,0.2]}})", 6016.057, 8.594},  // no range test
        {R"({"boundingVolume":"region"})", kNone, kNone},
        {R"({"boundingVolume":{}})", kNone, kNone},
        {R"({})", kNone, kNone},
        {R"(null)", kNone, kNone},
        {R"([1,2])", kNone, kNone},
        // A region across the 180° meridian is centred on it, not on the far side.
        {R"({"boundingVolume":{"region":[3.0,0.1,-3.0,0.2,0,1]}})", 180, 8.594},
        {R"({"boundingVolume":{"region":[3.1,0.1,-3.0,0.2,0,1]}})", -177.135, 8.594},
        {R"({"boundingVolume":{"region":[3.0,0.1,-3.1,0.2,0,1]}})", 177.135, 8.594},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"root":)") + c.root + "}";
        auto location = located(json);
        if (std::isnan(c.longitude)) {
            EXPECT_FALSE(location) << c.root;
            continue;
        }
        ASSERT_TRUE(location) << c.root;
        EXPECT_NEAR(location->longitude, c.longitude, 5e-4) << c.root;
        EXPECT_NEAR(location->latitude, c.latitude, 5e-4) << c.root;
    }
}

TEST(RootFootprint, RegionsBoxesSpheresAndTheMeridian) {
    constexpr double kNone = NAN;
    constexpr double kMetre = 1 / 6378137.0 * 57.29577951308232;  // degrees of longitude at the equator
    const struct {
        const char* root;
        double west, south, east, north;  // NAN: no footprint
    } cases[] = {
        // A region is its own footprint, in degrees; transforms do not move it.
        {R"({"boundingVolume":{"region":[-1.3,0.7,-1.2,0.8,0,100]}})", -74.485, 40.107, -68.755, 45.837},
        {R"({"boundingVolume":{"region":[-1.3,0.7,-1.2,0.8]},"transform":[2,0,0,0,0,2,0,0,0,0,2,0,9,9,9,1]})",
         -74.485, 40.107, -68.755, 45.837},
        // Across the 180° meridian the east edge lies past 180.
        {R"({"boundingVolume":{"region":[3.0,0.1,-3.0,0.2,0,1]}})", 171.887, 5.730, 188.113, 11.459},
        // Outside the globe's range: a location (the old reading) but no footprint.
        {R"({"boundingVolume":{"region":[100,0.1,110,0.2]}})", kNone, kNone, kNone, kNone},
        {R"({"boundingVolume":{"region":[-1.3,0.8,-1.2,0.7]}})", kNone, kNone, kNone, kNone},
        // A box on the equator at 0°: 1 km half-axes east and north.
        {R"({"boundingVolume":{"box":[6378137,0,0,10,0,0,0,1000,0,0,0,1000]}})", -1000 * kMetre, -0.009044,
         1000 * kMetre, 0.009044},
        // The same box moved there by the transform, from a local frame.
        {R"({"boundingVolume":{"box":[0,0,0,10,0,0,0,1000,0,0,0,1000]},"transform":[1,0,0,0,0,1,0,0,0,0,1,0,6378137,0,0,1]})",
         -1000 * kMetre, -0.009044, 1000 * kMetre, 0.009044},
        // A box on the 180° meridian keeps its width.
        {R"({"boundingVolume":{"box":[-6378137,0,0,10,0,0,0,1000,0,0,0,1000]}})", 180 - 1000 * kMetre, -0.009044,
         180 + 1000 * kMetre, 0.009044},
        // A sphere's cube, its radius grown by the transform's scale (10 m doubled).
        {R"({"boundingVolume":{"sphere":[0,0,0,10]},"transform":[2,0,0,0,0,2,0,0,0,0,2,0,6378137,0,0,1]})",
         -20 * kMetre, -20 * kMetre * 1.00675, 20 * kMetre, 20 * kMetre * 1.00675},
        // Placed, but too short for its kind: a location without a footprint.
        {R"({"boundingVolume":{"sphere":[6378137,0,0]}})", kNone, kNone, kNone, kNone},
        {R"({"boundingVolume":{"box":[6378137,0,0,1,0,0]}})", kNone, kNone, kNone, kNone},
        // A corner that is no number.
        {R"({"boundingVolume":{"box":[6378137,0,0,1e308,1e308,0,1e308,1,0,0,0,1]}})", kNone, kNone, kNone, kNone},
        // Local frames and unusable volumes.
        {R"({"boundingVolume":{"box":[0,0,0,1,0,0,0,1,0,0,0,1]}})", kNone, kNone, kNone, kNone},
        {R"({"boundingVolume":{"sphere":[7000000,0,0,1]}})", kNone, kNone, kNone, kNone},
        {R"({"boundingVolume":"region"})", kNone, kNone, kNone, kNone},
        {R"(null)", kNone, kNone, kNone, kNone},
    };
    for (const auto& c : cases) {
        auto head = read_tileset(std::string(R"({"root":)") + c.root + "}");
        ASSERT_TRUE(head) << c.root;
        if (std::isnan(c.west)) {
            EXPECT_FALSE(head->footprint) << c.root;
            continue;
        }
        ASSERT_TRUE(head->footprint) << c.root;
        const double tolerance = std::max(1e-7, 2e-4 * (c.east - c.west));
        EXPECT_NEAR(head->footprint->west, c.west, tolerance) << c.root;
        EXPECT_NEAR(head->footprint->south, c.south, tolerance) << c.root;
        EXPECT_NEAR(head->footprint->east, c.east, tolerance) << c.root;
        EXPECT_NEAR(head->footprint->north, c.north, tolerance) << c.root;
    }
}

TEST(ReadTileset, VersionRootAndParserErrors) {
    EXPECT_EQ(read_tileset(R"({"asset":{"version":"1.1"},"root":null})")->version, "1.1");
    EXPECT_EQ(read_tileset(R"({"asset":{"version":1.0},"root":null})")->version, "");
    EXPECT_EQ(read_tileset(R"({"asset":"1.0","root":null})")->version, "");
    EXPECT_FALSE(read_tileset(R"({"root":null})")->location);

    const std::string no_root =
        "tileset.json has no root tile \u2014 it doesn't look like a 3D Tiles tileset.";
    for (std::string_view json : {R"([{"root":{}}])", R"({"asset":{}})", R"("root")", "null"}) {
        EXPECT_EQ(read_tileset(json).error(), no_root) << json;
    }
    for (std::string_view json : {"", "{", "{\"root\":1", "\xEF\xBB\xBF", "{} x"}) {
        auto head = read_tileset(json);
        ASSERT_FALSE(head) << json;
        EXPECT_TRUE(head.error().starts_with("tileset.json isn't valid JSON: ")) << head.error();
    }
}

}  // namespace
}  // namespace orvane::tilesets
