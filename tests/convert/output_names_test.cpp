#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "convert/output_names.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

ConvertRequest request_for(std::string input, std::string kind, std::string format,
                           std::string dir = "/out") {
    return ConvertRequest{"j", std::move(input), std::move(kind), std::move(format),
                          std::move(dir), false};
}

TEST(OutputName, FollowsTheNameTable) {
    struct Case {
        std::string input, kind, format, name;
    };
    const Case cases[] = {
        {"/in/dem.TIF", "geotiff", "cog", "dem_cog.tif"},
        {"/in/scan.tiff", "geotiff", "cog", "scan_cog.tiff"},
        {"/in/scan.TIFF", "geotiff", "cog", "scan_cog.tiff"},
        {"/in/a.tif.tiff", "cog", "cog", "a.tif_cog.tiff"},
        {"/in/noext", "geotiff", "cog", "noext_cog.tif"},
        {"/in/tiles.mbtiles", "mbtiles", "cog", "tiles_cog.tif"},
        {"/in/city.mbtiles", "mbtiles", "pmtiles", "city.pmtiles"},
        {"/in/dem.tif", "geotiff", "pmtiles", "dem.pmtiles"},
        {"/in/Usa.tpkx", "tpkx", "pmtiles", "Usa.pmtiles"},
        {"/in/site.3tz", "3tz", "3tz", "site_repack.3tz"},
        {"/in/cloud.laz", "laz", "3tz", "cloud.3tz"},
        {"/in/site.zip", "tileset-zip", "3tz", "site.3tz"},
        {"/in/site", "tileset", "3tz", "site.3tz"},
        {"/in/site/", "tileset", "3tz", "site.3tz"},
        {"/in/site/.", "tileset", "3tz", "site.3tz"},
        {"/in/.hidden", "geotiff", "cog", ".hidden_cog.tif"},
        {"/in/x.tif", "geotiff", "webp", "x.webp"},
        {"/in/bad\xff.tif", "geotiff", "cog", "output_cog.tif"},
        {"/in/bad\xff.tif", "geotiff", "pmtiles", "output.pmtiles"},
        {"/in/bad\xff.laz", "laz", "3tz", "tileset.3tz"},
        {"/in/bad\xff.3tz", "3tz", "3tz", "tileset_repack.3tz"},
        {"/in/bad\xff", "tileset", "3tz", "tileset.3tz"},
        {"/", "geotiff", "cog", "output_cog.tif"},
        {"/in/..", "tileset", "3tz", "tileset.3tz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output_name(request_for(c.input, c.kind, c.format)), c.name) << c.input;
    }
}

TEST(OutputName, TilesetRootFileNamesItsFolderWhateverItsCase) {
    TempDir tmp;
    for (std::string file : {"tileset.json", "TileSet.JSON"}) {
        const auto folder = tmp.path() / ("site_" + file.substr(0, 4));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / file) << "{}";
        EXPECT_EQ(output_name(request_for((folder / file).string(), "tileset", "3tz")),
                  folder.filename().string() + ".3tz");
    }
    // A folder that happens to be called tileset.json is not a root file,
    // nor is a link that cannot be followed.
    std::filesystem::create_directories(tmp.path() / "tileset.json");
    EXPECT_EQ(output_name(request_for((tmp.path() / "tileset.json").string(), "tileset", "3tz")),
              "tileset.json.3tz");
    std::filesystem::create_directories(tmp.path() / "loop");
    std::filesystem::create_symlink("tileset.json", tmp.path() / "loop" / "tileset.json");
    EXPECT_EQ(output_name(request_for((tmp.path() / "loop" / "tileset.json").string(), "tileset", "3tz")),
              "tileset.json.3tz");
}

TEST(OutputNames, PlacesTheOutputInItsFolderAndTemporariesInTheWorkFolder) {
    const OutputNames cog =
        output_names(request_for("/in/photo.tif", "geotiff", "cog"), "/out/photo.__tmp.Ab12Cd");
    EXPECT_EQ(cog.output, "/out/photo_cog.tif");
    EXPECT_EQ(cog.output_text, "/out/photo_cog.tif");
    EXPECT_EQ(cog.work, "/out/photo.__tmp.Ab12Cd");
    EXPECT_EQ(cog.staging, "/out/photo.__tmp.Ab12Cd/output.tif");
    EXPECT_EQ(cog.temp_raster, "/out/photo.__tmp.Ab12Cd/raster.tif");
    EXPECT_EQ(cog.temp_mbtiles, "/out/photo.__tmp.Ab12Cd/tiles.mbtiles");

    const OutputNames pm =
        output_names(request_for("/in/city.mbtiles", "mbtiles", "pmtiles", ""), "city.__tmp.x");
    EXPECT_EQ(pm.output, "city.pmtiles");
    EXPECT_EQ(pm.staging, "city.__tmp.x/output.pmtiles");
    EXPECT_EQ(pm.temp_mbtiles, "city.__tmp.x/tiles.mbtiles");

    const OutputNames cloud = output_names(request_for("/in/cloud.laz", "laz", "3tz"), "/out/w");
    EXPECT_EQ(cloud.point_cloud_work, "/out/w/points");
    EXPECT_EQ(cloud.staging, "/out/w/output.3tz");

    const ConvertRequest bad = request_for("/in/b\xff.tif", "geotiff", "cog", "/o\xfe");
    EXPECT_EQ(input_stem(bad), "output");
    const OutputNames named = output_names(bad, "/o\xfe/w");
    EXPECT_EQ(named.output_text, "/o\xEF\xBF\xBD/output_cog.tif");
    EXPECT_EQ(named.temp_raster, "/o\xfe/w/raster.tif");
}

}  // namespace
}  // namespace orvane
