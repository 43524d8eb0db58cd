// The raster conversions run on the installed engines with the arguments the
// application passes: GeoTIFF to Web Mercator, to WebP MBTiles with
// overviews, to PMTiles; and GeoTIFF to COG.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine_fixture.hpp"
#include "engine_process.hpp"
#include "mbtiles_probe.hpp"

namespace orvane::engines_test {
namespace {

nlohmann::json gdalinfo_json(const std::filesystem::path& file) {
    const Finished run = run_engine(gdal_tool("gdalinfo"), {"-json", file.string()}, gdal_env());
    if (!run.ok()) throw std::runtime_error("gdalinfo failed: " + run.describe());
    return nlohmann::json::parse(run.out);
}

bool is_web_mercator(const nlohmann::json& info) {
    return info["coordinateSystem"].value("wkt", "").find("ID[\"EPSG\",3857]") != std::string::npos;
}

// A conversion tool must leave standard output empty and print its progress,
// ending in 100, on standard error.
void expect_progress_on_stderr(const Finished& run) {
    EXPECT_EQ(run.out, "") << run.describe();
    EXPECT_NE(run.err.find("100 - done"), std::string::npos) << run.describe();
}

TEST(GdalPipeline, GeoTiffBecomesWebpMBTilesWithOverviewsThenPMTiles) {
    const ScratchDir scratch;
    const std::filesystem::path mercator = scratch / "web mercator.tif";
    const std::filesystem::path mbtiles = scratch / "tiles.mbtiles";
    const std::filesystem::path pmtiles = scratch / "tiles.pmtiles";

    const Finished warp = run_engine(gdal_tool("gdalwarp"),
                                     {"-t_srs", "EPSG:3857", "-r", "bilinear", "-of", "GTiff", "-overwrite",
                                      shared_data("geotiff/RGB.byte.tif").string(), mercator.string()},
                                     gdal_env());
    ASSERT_TRUE(warp.ok()) << warp.describe();
    expect_progress_on_stderr(warp);
    EXPECT_TRUE(is_web_mercator(gdalinfo_json(mercator)));

    const Finished translate =
        run_engine(gdal_tool("gdal_translate"),
                   {"-of", "MBTiles", "-co", "TILE_FORMAT=WEBP", mercator.string(), mbtiles.string()}, gdal_env());
    ASSERT_TRUE(translate.ok()) << translate.describe();
    expect_progress_on_stderr(translate);
    const MBTilesContent written = probe_mbtiles(mbtiles);
    EXPECT_EQ(written.format, "webp");
    ASSERT_GT(written.tile_count(), 0);
    EXPECT_EQ(written.webp_count(), written.tile_count());

    const Finished overviews = run_engine(gdal_tool("gdaladdo"), {mbtiles.string()}, gdal_env());
    ASSERT_TRUE(overviews.ok()) << overviews.describe();
    expect_progress_on_stderr(overviews);
    const MBTilesContent with_overviews = probe_mbtiles(mbtiles);
    EXPECT_GT(with_overviews.zooms.size(), written.zooms.size());
    EXPECT_LT(with_overviews.zooms.begin()->first, written.zooms.begin()->first);
    EXPECT_EQ(with_overviews.webp_count(), with_overviews.tile_count());

    const Finished convert = run_engine(pmtiles_tool(), {"convert", mbtiles.string(), pmtiles.string()}, {});
    ASSERT_TRUE(convert.ok()) << convert.describe();
    const Finished verify = run_engine(pmtiles_tool(), {"verify", pmtiles.string()}, {});
    EXPECT_TRUE(verify.ok()) << verify.describe();
    const Finished show = run_engine(pmtiles_tool(), {"show", pmtiles.string()}, {});
    ASSERT_TRUE(show.ok()) << show.describe();
    EXPECT_NE(show.out.find("tile type: webp"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("addressed tiles count: " + std::to_string(with_overviews.tile_count())),
              std::string::npos)
        << show.out;
}

TEST(GdalPipeline, CogOutputsAreCloudOptimized) {
    const std::vector<std::string> cog_options = {"-of", "COG", "-co", "COMPRESS=DEFLATE", "-co",
                                                  "OVERVIEW_RESAMPLING=AVERAGE", "-co", "NUM_THREADS=ALL_CPUS"};
    struct Case {
        const char* tool;
        std::vector<std::string> leading;
        bool reprojects;
    };
    const std::vector<Case> cases = {
        {"gdal_translate", {}, false},
        {"gdalwarp", {"-t_srs", "EPSG:3857", "-r", "bilinear"}, true},
    };
    const std::string source = shared_data("geotiff/RGB.byte.tif").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const ScratchDir scratch;
        const std::filesystem::path target = scratch / "out cog.tif";
        std::vector<std::string> args = c.leading;
        args.insert(args.end(), cog_options.begin(), cog_options.end());
        if (c.reprojects) args.push_back("-overwrite");
        args.push_back(source);
        args.push_back(target.string());

        const Finished run = run_engine(gdal_tool(c.tool), args, gdal_env());
        ASSERT_TRUE(run.ok()) << run.describe();
        expect_progress_on_stderr(run);
        const nlohmann::json info = gdalinfo_json(target);
        EXPECT_EQ(info["metadata"]["IMAGE_STRUCTURE"].value("LAYOUT", ""), "COG") << info.dump(1);
        EXPECT_EQ(info["metadata"]["IMAGE_STRUCTURE"].value("COMPRESSION", ""), "DEFLATE");
        EXPECT_EQ(is_web_mercator(info), c.reprojects);
    }
}

}  // namespace
}  // namespace orvane::engines_test

namespace orvane::engines_test {
namespace {

// The warper on every processor writes the same bytes as on one, for both of
// the application's warps (to a plain GeoTIFF and to a COG).
TEST(GdalPipeline, MultiThreadedWarpEqualsSingleThreaded) {
    const ScratchDir scratch;
    const std::string source = shared_data("geotiff/RGB.byte.tif").string();
    for (const char* format : {"GTiff", "COG"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> files;
        for (bool multi : {false, true}) {
            const std::filesystem::path target = scratch / (std::string(format) + (multi ? "-multi.tif" : "-one.tif"));
            std::vector<std::string> args{"-t_srs", "EPSG:3857", "-r", "bilinear", "-dstalpha"};
            if (multi) args.insert(args.end(), {"-multi", "-wo", "NUM_THREADS=ALL_CPUS"});
            args.insert(args.end(), {"-of", format, "-co", "COMPRESS=DEFLATE", "-overwrite", source,
                                     target.string()});
            const Finished run = run_engine(gdal_tool("gdalwarp"), args, gdal_env());
            ASSERT_TRUE(run.ok()) << run.describe();
            files.push_back(read_file(target));
        }
        EXPECT_GT(files[0].size(), 100000u);
        EXPECT_TRUE(files[0] == files[1]);
    }
}

}  // namespace
}  // namespace orvane::engines_test
