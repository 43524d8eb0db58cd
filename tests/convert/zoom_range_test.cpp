// The zoom range and the assigned coordinate system of a request, through
// convert_file and the real engines: a raster pyramid holds exactly the asked
// levels, tile packages and MBTiles keep only theirs inside the range, and a
// raster stripped of its coordinate system converts, once given it, to where
// the original lands.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "convert/convert_file.hpp"
#include "convert_support.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "inspect/inspect_path.hpp"
#include "support/crs_stripped.hpp"
#include "support/pmtiles_reader.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;
using Zoom = std::optional<int>;

std::set<int> zooms_of(const PmtilesArchive& archive) {
    std::set<int> zooms;
    for (const auto& [id, data] : archive.tiles) zooms.insert(id.z);
    return zooms;
}

std::set<int> levels(int from, int to) {
    std::set<int> all;
    for (int z = from; z <= to; ++z) all.insert(z);
    return all;
}

// The header's bounds in degrees times 10^7: west, south, east, north.
std::array<std::int32_t, 4> header_bounds(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char header[127] = {};
    in.read(header, sizeof header);
    std::array<std::int32_t, 4> b{};
    std::memcpy(b.data(), header + 102, sizeof b);
    return b;
}

class ZoomRange : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
        if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    }

    ConvertRequest request(const fs::path& input, const std::string& kind, Zoom min, Zoom max) {
        ConvertRequest r;
        r.id = "job";
        r.inputPath = input.string();
        r.kind = kind;
        r.outputFormat = "pmtiles";
        r.outputDir = out.path().string();
        r.minZoom = min;
        r.maxZoom = max;
        return r;
    }

    std::expected<ConvertResult, std::string> convert(const ConvertRequest& r) {
        ProgressRecorder sink;
        ConvertState state;
        return convert_file(app, sink, state, r);
    }

    AppHandle app{real_resources()};
    TempDir out;
};

TEST_F(ZoomRange, RasterPyramidHoldsExactlyTheAskedLevels) {
    const fs::path input = shared_data("geotiff/RGB.byte.tif");
    struct Case {
        Zoom min, max;
        int want_min, want_max;
    };
    // Without a range the raster's own levels: z9 nearest its resolution, down to z7.
    const Case cases[] = {{3, 9, 3, 9}, {7, 7, 7, 7}, {std::nullopt, std::nullopt, 7, 9},
                          {std::nullopt, 8, 7, 8}, {10, std::nullopt, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.want_min) + "-" + std::to_string(c.want_max));
        auto done = convert(request(input, "geotiff", c.min, c.max));
        ASSERT_TRUE(done) << done.error();
        const PmtilesArchive archive = read_pmtiles(done->outputPath);
        EXPECT_EQ(archive.min_zoom, c.want_min);
        EXPECT_EQ(archive.max_zoom, c.want_max);
        EXPECT_EQ(zooms_of(archive), levels(c.want_min, c.want_max));
        EXPECT_EQ(done->outputBytes, fs::file_size(done->outputPath));
    }
}

// A small world raster asked for z11 (5.6 million tiles of enlarged pixels)
// is refused at once, naming the highest level that is made.
TEST_F(ZoomRange, FarEnlargementIsRefusedInOneSentence) {
    auto refused = convert(request(shared_data("geotiff/small_world.tif"), "geotiff", std::nullopt, 11));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the zoom range z0\u2013z11 would make about 5,592,405 tiles, enlarging this "
                               "raster far past its own detail (z1); at most 25,000 are made that way: choose a "
                               "highest zoom of z7 or lower.");
    EXPECT_TRUE(folder_entries(out.path()).empty());
}

TEST_F(ZoomRange, TilePackagesKeepOnlyTheirLevelsInsideTheRange) {
    struct Case {
        const char* input;
        const char* kind;
        Zoom min, max;
        int want_min, want_max;
    };
    const Case cases[] = {
        {"tpkx/Usa.tpkx", "tpkx", 3, 4, 3, 4},
        {"tpkx/Usa.tpkx", "tpkx", 3, 12, 3, 5},  // never above the package's highest level
        {"tpk/states_filled.tpk", "tpk", 1, 2, 1, 2},
        {"tpk/states_filled.tpk", "tpk", std::nullopt, 9, 0, 4},
        {"mbtiles/world_l1.mbtiles", "mbtiles", 1, 3, 1, 1},  // narrowed
        {"mbtiles/world_l1.mbtiles", "mbtiles", 0, 5, 0, 1},  // the whole archive: repacked as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.want_min) + "-" + std::to_string(c.want_max));
        auto done = convert(request(shared_data(c.input), c.kind, c.min, c.max));
        ASSERT_TRUE(done) << done.error();
        const PmtilesArchive archive = read_pmtiles(done->outputPath);
        EXPECT_EQ(archive.min_zoom, c.want_min);
        EXPECT_EQ(archive.max_zoom, c.want_max);
        EXPECT_EQ(zooms_of(archive), levels(c.want_min, c.want_max));
        EXPECT_EQ(done->outputBytes, fs::file_size(done->outputPath));
    }
}

TEST_F(ZoomRange, NarrowedTilesAreThoseOfTheWholePackage) {
    auto whole = convert(request(shared_data("tpk/states_filled.tpk"), "tpk", std::nullopt, std::nullopt));
    ASSERT_TRUE(whole) << whole.error();
    const PmtilesArchive all = read_pmtiles(whole->outputPath);
    auto part = convert(request(shared_data("tpk/states_filled.tpk"), "tpk", 1, 2));
    ASSERT_TRUE(part) << part.error();
    for (const auto& [id, data] : read_pmtiles(part->outputPath).tiles) {
        ASSERT_TRUE(all.tiles.contains(id));
        EXPECT_EQ(all.tiles.at(id), data);
    }
}

// Below the package's levels as well as above them: a package holding only
// level 5 is not filled with made levels.
TEST_F(ZoomRange, ARangeOutsideThePackageIsOneSentence) {
    struct Case {
        const char* input;
        const char* kind;
        int min, max;
        std::string levels;
    };
    const Case cases[] = {
        {"tpkx/Usa_lod5.tpkx", "tpkx", 9, 12, "z5"},
        {"tpkx/Usa_lod5.tpkx", "tpkx", 2, 3, "z5"},
        {"tpk/states_filled.tpk", "tpk", 9, 12, "z0\u2013z4"},
        {"mbtiles/world_l1.mbtiles", "mbtiles", 9, 12, "z0\u2013z1"},
    };
    for (const Case& c : cases) {
        auto done = convert(request(shared_data(c.input), c.kind, c.min, c.max));
        ASSERT_FALSE(done) << c.input;
        EXPECT_EQ(done.error(), "the zoom range z" + std::to_string(c.min) + "\u2013z" + std::to_string(c.max) +
                                    " holds none of the input's levels: " + c.levels)
            << c.input;
        EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{}) << c.input;
    }
}

class AssignedCrs : public ZoomRange {
protected:
    // RGB.byte.tif with its geotransform but without its coordinate system.
    fs::path stripped() {
        const fs::path tif = inputs.path() / "stripped.tif";
        write_without_crs(app, shared_data("geotiff/RGB.byte.tif"), tif, out.path());
        return tif;
    }
    TempDir inputs;
};

TEST_F(AssignedCrs, StrippedRasterIsPlacedWhereTheOriginalIs) {
    const fs::path bare = stripped();
    auto plain = inspect_path(app, bare.string());
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->validation.code, "no_crs");

    auto placed = inspect_path(app, bare.string(), "EPSG:32618");
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(placed->validation.code, "ok");
    EXPECT_EQ(placed->epsg, 32618u);
    EXPECT_EQ(placed->crsName, "WGS 84 / UTM zone 18N");
    EXPECT_EQ(placed->note, "Coordinate system assigned: EPSG:32618 (the file itself is unchanged).");
    EXPECT_EQ(placed->outputs, (std::vector<std::string>{"cog", "pmtiles"}));

    auto original = convert(request(shared_data("geotiff/RGB.byte.tif"), "geotiff", std::nullopt, std::nullopt));
    ASSERT_TRUE(original) << original.error();
    const fs::path original_pmtiles = out.path() / "original.pmtiles";
    fs::rename(original->outputPath, original_pmtiles);

    ConvertRequest r = request(bare, "geotiff", std::nullopt, std::nullopt);
    r.assignCrs = "EPSG:32618";
    auto done = convert(r);
    ASSERT_TRUE(done) << done.error();
    const auto want = header_bounds(original_pmtiles);
    const auto got = header_bounds(done->outputPath);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 10) << i;  // 1e-6 degree
    EXPECT_EQ(zooms_of(read_pmtiles(done->outputPath)), zooms_of(read_pmtiles(original_pmtiles)));

    r.outputFormat = "cog";
    auto cog = convert(r);
    ASSERT_TRUE(cog) << cog.error();
    const std::string wkt = gdalinfo_json(cog->outputPath)["coordinateSystem"]["wkt"].get<std::string>();
    EXPECT_NE(wkt.find("ID[\"EPSG\",32618]"), std::string::npos) << wkt;
}

TEST_F(AssignedCrs, UnknownCodeIsOneSentenceAndTheFileIsUntouched) {
    const fs::path bare = stripped();
    const std::string before = read_file(bare);
    auto placed = inspect_path(app, bare.string(), "EPSG:999999");
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "unknown coordinate system: EPSG:999999 is not in GDAL's EPSG database");
    // Heights alone place nothing on the ground.
    auto vertical = inspect_path(app, bare.string(), "EPSG:5703");
    ASSERT_FALSE(vertical);
    EXPECT_EQ(vertical.error(), "EPSG:5703 is a vertical coordinate system: give the horizontal one the raster is "
                                "placed in");
    auto other = inspect_path(app, shared_data("tpk/states_filled.tpk").string(), "EPSG:4326");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "a coordinate system can be assigned only to a raster, a point cloud or vector data");
    EXPECT_EQ(read_file(bare), before);
}

}  // namespace
}  // namespace orvane
