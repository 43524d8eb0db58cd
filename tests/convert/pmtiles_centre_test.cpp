// The centre of a PMTiles header is moved into its bounds only when it lies
// outside them; nothing else in the file changes.

#include "convert/pmtiles_centre.hpp"

#include <gtest/gtest.h>

#include <string>

#include "convert_support.hpp"

namespace orvane {
namespace {

using namespace orvane::testing;

void put_i32(std::string& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
}

// A version 3 header with the given fields, and some bytes of archive after it.
std::string header(const PmtilesCentre& f) {
    std::string bytes = "PMTiles";
    bytes.push_back(3);
    for (std::size_t i = bytes.size(); i < 127; ++i) bytes.push_back(static_cast<char>(i));  // offsets and counts
    bytes[100] = static_cast<char>(f.min_zoom);
    bytes[101] = 14;
    put_i32(bytes, 102, f.min_lon);
    put_i32(bytes, 106, f.min_lat);
    put_i32(bytes, 110, f.max_lon);
    put_i32(bytes, 114, f.max_lat);
    bytes[118] = static_cast<char>(f.centre_zoom);
    put_i32(bytes, 119, f.centre_lon);
    put_i32(bytes, 123, f.centre_lat);
    return bytes + "root directory and tiles";
}

// byte.tif's bounds: lon -117.642 to -117.629, lat 33.892 to 33.902.
constexpr PmtilesCentre kByte{10, -1176420427, 338916063, -1176289965, 339024353, 10, 971128452, 338970208};

TEST(PmtilesCentre, MovesOnlyACentreOutsideTheBoundsToTheirMiddleAtTheLowestZoom) {
    struct Case {
        const char* name;
        PmtilesCentre fields;
        std::optional<PmtilesCentre> moved;
    };
    auto with_centre = [](PmtilesCentre f, std::uint8_t zoom, std::int32_t lon, std::int32_t lat) {
        f.centre_zoom = zoom;
        f.centre_lon = lon;
        f.centre_lat = lat;
        return f;
    };
    const Case cases[] = {
        {"longitude on the other side of the globe", kByte,
         with_centre(kByte, 10, -1176355196, 338970208)},
        {"latitude outside", with_centre(kByte, 12, -1176355196, 0), with_centre(kByte, 10, -1176355196, 338970208)},
        {"inside, not in the middle, another zoom: kept", with_centre(kByte, 13, -1176400000, 339000000), std::nullopt},
        {"on the corner: kept", with_centre(kByte, 13, -1176420427, 339024353), std::nullopt},
        {"bounds out of order: left alone", with_centre(PmtilesCentre{3, 10, 0, -10, 5}, 3, 500, 500), std::nullopt},
        {"the whole world, no overflow",
         PmtilesCentre{0, -1800000000, -850511287, 1800000000, 850511287, 4, 1800000001, 0},
         PmtilesCentre{0, -1800000000, -850511287, 1800000000, 850511287, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_pmtiles_centre(header(c.fields));
        ASSERT_TRUE(read);
        auto moved = centre_within_bounds(*read);
        ASSERT_EQ(moved.has_value(), c.moved.has_value());
        if (!moved) continue;
        EXPECT_EQ(moved->centre_zoom, c.moved->centre_zoom);
        EXPECT_EQ(moved->centre_lon, c.moved->centre_lon);
        EXPECT_EQ(moved->centre_lat, c.moved->centre_lat);
    }
}

TEST(PmtilesCentre, RewritesTheCentreInPlaceAndLeavesOtherFilesAlone) {
    TempDir dir;
    const auto file = dir.path() / "out.pmtiles";
    const std::string before = header(kByte);
    write_file(file, before);
    ASSERT_TRUE(keep_pmtiles_centre_in_bounds(file));
    const std::string after = read_file(file);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 118), before.substr(0, 118));
    EXPECT_EQ(after.substr(127), before.substr(127));
    auto fields = read_pmtiles_centre(after);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->centre_lon, -1176355196);
    EXPECT_FALSE(centre_within_bounds(*fields)) << "now inside";

    std::string version_2 = before;
    version_2[7] = 2;
    for (const std::string& other : {version_2, before.substr(0, 126), std::string("SQLite format 3")}) {
        write_file(file, other);
        EXPECT_TRUE(keep_pmtiles_centre_in_bounds(file));
        EXPECT_EQ(read_file(file), other);
    }
    auto missing = keep_pmtiles_centre_in_bounds(dir.path() / "absent.pmtiles");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "cannot set the centre of \u201c" + (dir.path() / "absent.pmtiles").string() +
                                   "\u201d: No such file or directory");
}

}  // namespace
}  // namespace orvane
