// Several rasters merged into one output through the real engines: tiles cut
// from one raster come out as that raster would, tiles in two coordinate
// systems join, and members that can't join are refused by name.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "convert/convert_file.hpp"
#include "convert/failure_report.hpp"
#include "convert_support.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "support/pmtiles_reader.hpp"
#include "support/tile_image.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

class RasterMerge : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_gdal() || !have_pmtiles()) SKIP_OR_FAIL_WITHOUT("GDAL or pmtiles");
    }

    void gdal(const std::string& tool, std::vector<std::string> args) const {
        args.insert(args.begin(), "-q");
        auto out = run_capture(gdal_bin(app, tool), args, gdal_envs(app));
        if (!out) throw std::runtime_error(tool + ": " + out.error());
    }

    // The raster cut into four quarters (the right and lower ones take the
    // odd pixels), in reading order.
    std::vector<std::string> quarters(const fs::path& input, const std::string& tag) const {
        const nlohmann::json info = gdalinfo_json(input);
        const int w = info.at("size").at(0).get<int>(), h = info.at("size").at(1).get<int>();
        const int hw = w / 2, hh = h / 2;
        const int boxes[4][4] = {{0, 0, hw, hh}, {hw, 0, w - hw, hh}, {0, hh, hw, h - hh}, {hw, hh, w - hw, h - hh}};
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i) {
            const fs::path piece = dir.path() / (tag + "_" + std::to_string(i) + ".tif");
            gdal("gdal_translate", {"-srcwin", std::to_string(boxes[i][0]), std::to_string(boxes[i][1]),
                                    std::to_string(boxes[i][2]), std::to_string(boxes[i][3]), input.string(),
                                    piece.string()});
            out.push_back(piece.string());
        }
        return out;
    }

    std::expected<ConvertResult, std::string> convert(ConvertRequest request) {
        ProgressRecorder sink;
        ConvertState state;
        auto result = convert_file(app, sink, state, request);
        stages = stage_sequence(sink.progress());
        return result;
    }

    ConvertRequest single(const fs::path& input, const std::string& format, const fs::path& out) const {
        fs::create_directories(out);
        return {"one", input.string(), "geotiff", format, out.string(), false};
    }

    ConvertRequest merged(const std::vector<std::string>& members, const std::string& format, const fs::path& out,
                          const std::string& name = "merged") const {
        fs::create_directories(out);
        ConvertRequest r{"all", members.front(), "geotiff", format, out.string(), false};
        r.merge = MergeRequest{name, members};
        return r;
    }

    // Every band's pixels, band after band, as GDAL reads them.
    std::string raw_pixels(const fs::path& raster, const std::string& tag) const {
        const fs::path raw = dir.path() / (tag + ".raw");
        gdal("gdal_translate", {"-of", "ENVI", "-co", "INTERLEAVE=BSQ", raster.string(), raw.string()});
        return read_file(raw);
    }

    AppHandle app{real_resources()};
    TempDir dir;
    std::vector<std::string> stages;  // of the last conversion
};

// Mean absolute difference over all four channels of the tiles both archives
// hold; `only_in_b` counts the tiles of `a` missing from `b`.
struct TileComparison {
    double mean = 0.0;
    int missing = 0;
};

TileComparison compare_tiles(const PmtilesArchive& a, const PmtilesArchive& b) {
    TileComparison c;
    double sum = 0.0;
    long long values = 0;
    for (const auto& [id, bytes] : a.tiles) {
        auto other = b.tiles.find(id);
        if (other == b.tiles.end()) {
            ++c.missing;
            continue;
        }
        const RgbaImage x = decode_tile(bytes), y = decode_tile(other->second);
        for (std::size_t i = 0; i < x.pixels.size() && i < y.pixels.size(); ++i) {
            sum += std::abs(int{x.pixels[i]} - int{y.pixels[i]});
            ++values;
        }
    }
    c.mean = values ? sum / static_cast<double>(values) : 0.0;
    return c;
}

TEST_F(RasterMerge, QuartersOfOneRasterMergeToItsPmtiles) {
    const fs::path input = shared_data("geotiff/RGB.byte.tif");
    auto whole = convert(single(input, "pmtiles", dir.path() / "one"));
    ASSERT_TRUE(whole) << whole.error();
    auto merge = convert(merged(quarters(input, "q"), "pmtiles", dir.path() / "all"));
    ASSERT_TRUE(merge) << merge.error();
    const std::vector<std::string> chain{"Building mosaic", "Reprojecting to Web Mercator", "Rendering tile pyramid",
                                         "Building overviews", "Packing PMTiles", "Done"};
    EXPECT_EQ(stages, chain);
    EXPECT_EQ(fs::path(merge->outputPath).filename(), "merged.pmtiles");
    EXPECT_TRUE(merge->note.starts_with("4 rasters merged into one.")) << merge->note;

    const PmtilesArchive a = read_pmtiles(whole->outputPath), b = read_pmtiles(merge->outputPath);
    EXPECT_EQ(a.min_zoom, b.min_zoom);
    EXPECT_EQ(a.max_zoom, b.max_zoom);
    EXPECT_EQ(a.tiles.size(), b.tiles.size());
    const TileComparison c = compare_tiles(a, b);
    EXPECT_EQ(c.missing, 0);
    EXPECT_LE(c.mean, 1.0);
    EXPECT_TRUE(b.metadata.find("\"merged\"") != std::string::npos) << b.metadata;
}

// With a nodata value (RGB.byte.tif) and without one, covering the whole grid
// (small_world.tif): the merged COG holds the raster's own pixels and bands.
TEST_F(RasterMerge, QuartersMergeToACogWithTheSamePixels) {
    for (const std::string sample : {"RGB.byte.tif", "small_world.tif"}) {
        SCOPED_TRACE(sample);
        const fs::path input = shared_data("geotiff/" + sample);
        const std::string tag = fs::path(sample).stem().string();
        auto merge = convert(merged(quarters(input, tag), "cog", dir.path() / tag, tag + "_merged"));
        ASSERT_TRUE(merge) << merge.error();
        EXPECT_EQ(fs::path(merge->outputPath).filename(), tag + "_merged.tif");
        EXPECT_TRUE(cog_layout_problems(merge->outputPath).empty());
        const nlohmann::json a = gdalinfo_json(input), b = gdalinfo_json(merge->outputPath);
        EXPECT_EQ(a.at("size"), b.at("size"));
        EXPECT_EQ(a.at("geoTransform"), b.at("geoTransform"));
        ASSERT_EQ(a.at("bands").size(), b.at("bands").size());
        EXPECT_EQ(a.at("bands").at(0).value("noDataValue", nlohmann::json()),
                  b.at("bands").at(0).value("noDataValue", nlohmann::json()));
        EXPECT_TRUE(raw_pixels(input, tag + "_a") == raw_pixels(merge->outputPath, tag + "_b"));
    }
}

// One quarter warped to geographic coordinates first: with a nodata value
// (RGB.byte.tif), and without one, where its warp marks the area outside it
// with an alpha band (utmsmall.tif).
TEST_F(RasterMerge, TilesInTwoCoordinateSystemsMerge) {
    for (const std::string sample : {"RGB.byte.tif", "utmsmall.tif"}) {
        SCOPED_TRACE(sample);
        const fs::path input = shared_data("geotiff/" + sample);
        const std::string tag = fs::path(sample).stem().string();
        std::vector<std::string> members = quarters(input, tag);
        const fs::path turned = dir.path() / (tag + "_1_wgs84.tif");
        gdal("gdalwarp", {"-t_srs", "EPSG:4326", "-r", "bilinear", members[1], turned.string()});
        members[1] = turned.string();
        auto whole = convert(single(input, "pmtiles", dir.path() / (tag + "_one")));
        ASSERT_TRUE(whole) << whole.error();
        auto merge = convert(merged(members, "pmtiles", dir.path() / (tag + "_all")));
        ASSERT_TRUE(merge) << merge.error();
        const PmtilesArchive a = read_pmtiles(whole->outputPath), b = read_pmtiles(merge->outputPath);
        EXPECT_EQ(a.max_zoom, b.max_zoom);
        const TileComparison c = compare_tiles(a, b);
        EXPECT_EQ(c.missing, 0);
        RecordProperty("mean_difference_" + tag, std::to_string(c.mean));
        EXPECT_LE(c.mean, 4.0);
    }
}

// Where members overlap the later one's pixels win; where none lies the
// mosaic is transparent (three quarters of a raster without nodata).
TEST_F(RasterMerge, LaterMembersWinAndUncoveredAreasAreTransparent) {
    const fs::path input = shared_data("geotiff/small_world.tif");
    const std::vector<std::string> q = quarters(input, "w");
    // A patch across the middle, its colours inverted.
    const fs::path patch = dir.path() / "patch.tif";
    const fs::path cut = dir.path() / "patch_cut.tif";
    gdal("gdal_translate", {"-srcwin", "150", "50", "100", "100", input.string(), cut.string()});
    gdal("gdal_translate", {"-scale", "0", "255", "255", "0", cut.string(), patch.string()});
    const auto window = [&](const std::string& raster, const std::string& tag) {
        const fs::path part = dir.path() / (tag + ".tif");
        gdal("gdal_translate", {"-srcwin", "150", "50", "100", "100", "-b", "1", "-b", "2", "-b", "3", raster, part.string()});
        return raw_pixels(part, tag);
    };
    auto over = convert(merged({q[0], q[1], q[2], q[3], patch.string()}, "cog", dir.path() / "over", "over"));
    ASSERT_TRUE(over) << over.error();
    EXPECT_TRUE(window(over->outputPath, "over_w") == raw_pixels(patch, "patch_w"));
    auto under = convert(merged({patch.string(), q[0], q[1], q[2], q[3]}, "cog", dir.path() / "under", "under"));
    ASSERT_TRUE(under) << under.error();
    EXPECT_TRUE(window(under->outputPath, "under_w") == window(input.string(), "input_w"));

    auto three = convert(merged({q[0], q[1], q[2]}, "cog", dir.path() / "three", "three"));
    ASSERT_TRUE(three) << three.error();
    const nlohmann::json info = gdalinfo_json(three->outputPath);
    ASSERT_EQ(info.at("bands").size(), 4u);
    EXPECT_EQ(info.at("bands").at(3).at("colorInterpretation"), "Alpha");
    const std::string alpha = raw_pixels(three->outputPath, "three").substr(3 * 400 * 200);
    ASSERT_EQ(alpha.size(), 400u * 200u);
    for (int y : {10, 150}) {
        for (int x : {10, 300}) {
            const bool missing = y >= 100 && x >= 200;
            EXPECT_EQ(static_cast<unsigned char>(alpha[y * 400 + x]), missing ? 0 : 255) << x << "," << y;
        }
    }
}

// Cancelled while the mosaic is built (a member is being warped): the
// conversion ends as cancelled and leaves nothing in the output folder.
TEST_F(RasterMerge, CancelledWhileBuildingTheMosaicLeavesNothing) {
    std::vector<std::string> members = quarters(shared_data("geotiff/RGB.byte.tif"), "c");
    const fs::path turned = dir.path() / "c_3_wgs84.tif";
    gdal("gdalwarp", {"-t_srs", "EPSG:4326", members[3], turned.string()});
    members[3] = turned.string();
    const fs::path out = dir.path() / "cancelled";
    ConvertRequest request = merged(members, "pmtiles", out);
    ProgressRecorder sink;
    ConvertState state;
    sink.on_event([&](const ProgressPayload& e) {
        if (e.stage == "Building mosaic" && e.fraction > 0.0) cancel_file(state, request.id);
    });
    auto result = convert_file(app, sink, state, request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_EQ(stage_sequence(sink.progress()), std::vector<std::string>{"Building mosaic"});
    EXPECT_TRUE(folder_entries(out).empty());
}

// Refused before or while the mosaic is built, by one sentence naming the
// member; nothing is left in the output folder.
TEST_F(RasterMerge, MembersThatCantJoinAreRefusedByName) {
    const fs::path input = shared_data("geotiff/RGB.byte.tif");
    const std::vector<std::string> q = quarters(input, "r");
    const fs::path four = dir.path() / "RGB_4band.tif", deep = dir.path() / "deep.tif";
    gdal("gdal_translate", {"-b", "1", "-b", "2", "-b", "3", "-b", "1", q[3], four.string()});
    gdal("gdal_translate", {"-ot", "Int16", q[3], deep.string()});
    const fs::path bad = dir.path() / "bad.tif";
    write_file(bad, "not a raster");
    const fs::path tiles = shared_data("mbtiles");
    std::string some_mbtiles;
    for (const auto& e : fs::directory_iterator(tiles)) {
        if (e.path().extension() == ".mbtiles") some_mbtiles = e.path().string();
    }
    struct Case {
        std::vector<std::string> members;
        std::string format, name, error;
    };
    const std::vector<Case> cases{
        {{q[0], q[1], q[2], four.string()}, "pmtiles", "m", "RGB_4band.tif can't be merged: it has 4 bands, the others 3."},
        {{q[0], deep.string(), q[1]}, "cog", "m", "deep.tif can't be merged: its data type is Int16, the others' Byte."},
        {{q[0], shared_data("geotiff/byte_nogeoref.tif").string()}, "cog", "m",
         "byte_nogeoref.tif can't be merged: it has no place on the map (no coordinate system)."},
        {{q[0], bad.string()}, "pmtiles", "m", "bad.tif can't be read for the merge."},
        {{q[0]}, "pmtiles", "m", "merging needs two or more rasters."},
        {{q[0], some_mbtiles}, "pmtiles", "m",
         fs::path(some_mbtiles).filename().string() + " can't be merged: only GeoTIFF rasters can be."},
        {{q[0], q[1]}, "pmtiles", "", "the merged output needs a name."},
        {{q[0], q[1]}, "pmtiles", "a/b",
         "the merged output's name \u201Ca/b\u201D holds a slash: give a file name, and choose the folder as the output folder."},
        {{q[0], q[1]}, "3tz", "m", "rasters are merged into one COG or one PMTiles archive, not into 3tz."},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.error);
        const fs::path out = dir.path() / ("refused" + std::to_string(i));
        const ConvertRequest request = merged(c.members, c.format, out, c.name);
        auto result = convert(request);
        ASSERT_FALSE(result);
        EXPECT_EQ(failure_of_text(result.error()).message, c.error);
        EXPECT_TRUE(folder_entries(out).empty());
        // The sentence the user reads keeps a member's name as it is spelt.
        if (c.error.starts_with("deep.tif") || c.error.starts_with("bad.tif")) {
            EXPECT_EQ(conversion_failure(request, result.error()).message, c.error);
        }
    }
}

}  // namespace
}  // namespace orvane
