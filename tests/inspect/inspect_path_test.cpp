// inspect_path end to end: dispatch on real files and folders, and the real
// gdalinfo over the sample rasters, MBTiles and .tpkx packages.
#include "inspect/inspect_path.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

const fs::path kData = ORVANE_SHARED_DATA;
const AppHandle kApp{ORVANE_RESOURCES};

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

InspectResult inspect_ok(const fs::path& path, const AppHandle& app = kApp) {
    auto result = inspect_path(app, path.string());
    EXPECT_TRUE(result.has_value()) << path << ": " << (result ? "" : result.error());
    return result.value_or(InspectResult{});
}

std::uint64_t entry_size(const fs::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

TEST(InspectPathDispatch, KindComesFromThePathAlone) {
    TempDir dir;
    const fs::path& d = dir.path();
    write_file(d / "data.tar.gz", "not a tileset");
    write_file(d / "README", "plain text");
    write_file(d / ".tif", "hidden file, no extension");
    write_file(d / "mesh.zip", "not a zip");
    write_file(d / "mesh.3tz", "not a 3tz");
    write_file(d / "tileset.json", "{}");
    write_file(d / "package.TPK", "not a zip");
    fs::create_directory(d / "folder.zip");
    fs::create_directory(d / "folder.3tz");
    fs::create_directory(d / "folder.TIF");
    fs::create_directory(d / "plain");
    fs::create_directory_symlink(d / "plain", d / "link.zip");

    const struct {
        const char* name;
        const char* kind;
        const char* code;
    } cases[] = {
        {"data.tar.gz", "unknown", "unsupported"},
        {"README", "unknown", "unsupported"},
        {".tif", "unknown", "unsupported"},
        {"mesh.zip", "tileset-zip", "unsupported"},
        {"mesh.3tz", "3tz", "unsupported"},
        {"tileset.json", "tileset", "unsupported"},
        {"package.TPK", "tpk", "unsupported"},
        {"folder.zip", "tileset-zip", "unsupported"},
        {"folder.3tz", "3tz", "unsupported"},
        {"folder.TIF", "tileset", "unsupported"},  // a folder is a tileset whatever its name
        {"plain", "tileset", "unsupported"},
        {"link.zip", "tileset-zip", "unsupported"},  // the link is followed to a folder
        {"missing.mbtiles", "mbtiles", "ok"},
    };
    for (const auto& c : cases) {
        const InspectResult result = inspect_ok(d / c.name);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.validation.code, c.code) << c.name;
        EXPECT_EQ(result.sizeBytes, entry_size(d / c.name)) << c.name;
        EXPECT_EQ(result.outputs.empty(), result.validation.code != "ok") << c.name;
        if (result.validation.code != "ok") {
            EXPECT_FALSE(result.validation.message.empty()) << c.name;
        }
    }
    EXPECT_EQ(inspect_ok(d / "README").validation.message,
              "Unsupported file type. Expected GeoTIFF/TIFF, COG, MBTiles, an Esri .tpk/.tpkx tile "
              "package, a 3D Tiles tileset (folder, .zip or .3tz), or a LAS/LAZ point cloud.");
}

TEST(InspectPathDispatch, MbtilesIsNotOpenedAndSizeFollowsLinks) {
    TempDir dir;
    const fs::path corrupt = kData / "mbtiles" / "corrupt.mbtiles";
    fs::create_symlink(fs::absolute(corrupt), dir.path() / "linked.MBTiles");
    for (const fs::path& path : {corrupt, dir.path() / "linked.MBTiles"}) {
        const InspectResult result = inspect_ok(path);
        EXPECT_EQ(result.kind, "mbtiles") << path;
        EXPECT_EQ(result.validation, ok()) << path;
        EXPECT_EQ(result.epsg, 3857u) << path;
        EXPECT_EQ(result.crsName, "Web Mercator") << path;
        EXPECT_EQ(result.outputs, std::vector<std::string>{"pmtiles"}) << path;
        EXPECT_EQ(result.sizeBytes, 16073u) << path;
    }
    EXPECT_EQ(inspect_ok(dir.path() / "absent.mbtiles").sizeBytes, 0u);
    // The part before a NUL byte is not the file that the path names.
    const std::string with_nul = corrupt.string() + std::string("\0.mbtiles", 9);
    EXPECT_EQ(inspect_ok(with_nul).sizeBytes, 0u);
}

TEST(InspectPathDispatch, UpperCaseExtensionDispatchesLikeLowerCase) {
    TempDir dir;
    fs::copy_file(kData / "geotiff" / "byte.tif", dir.path() / "MAP.TIF");
    const InspectResult upper = inspect_ok(dir.path() / "MAP.TIF");
    const InspectResult lower = inspect_ok(kData / "geotiff" / "byte.tif");
    EXPECT_EQ(to_json(upper), to_json(lower));
    EXPECT_EQ(upper.kind, "geotiff");
}

TEST(InspectPathEngines, RasterFailuresFailTheCommand) {
    TempDir dir;
    write_file(dir.path() / "text.tif", "this is not a TIFF\n");
    const struct {
        fs::path path;
        AppHandle app;
        std::string error_start;
    } cases[] = {
        {dir.path() / "text.tif", kApp, "gdalinfo failed: ERROR 4: "},
        {dir.path() / "missing.tiff", kApp, "gdalinfo failed: "},
        {kData / "geotiff" / "byte.tif", AppHandle(dir.path()),
         "gdalinfo failed: engine not found: " + (dir.path() / "binaries/gdal/bin/gdalinfo").string()},
    };
    for (const auto& c : cases) {
        auto result = inspect_path(c.app, c.path.string());
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
    }
}

// gdalinfo never answers something other than JSON with status 0; a stand-in
// does, to show that the command then fails with the parser's message while a
// .tpkx only loses its coordinate system.
TEST(InspectPathEngines, OutputThatIsNotJson) {
    TempDir resources;
    const fs::path bin = resources.path() / "binaries" / "gdal" / "bin";
    fs::create_directories(bin);
    write_file(bin / "gdalinfo", "#!/bin/sh\necho 'Driver: GTiff/GeoTIFF'\n");
    fs::permissions(bin / "gdalinfo", fs::perms::owner_all);
    const AppHandle app(resources.path());

    auto raster = inspect_path(app, (kData / "geotiff" / "byte.tif").string());
    ASSERT_FALSE(raster.has_value());
    EXPECT_TRUE(raster.error().starts_with("could not parse gdalinfo output: [json.exception.parse_error"))
        << raster.error();

    const InspectResult package = inspect_ok(kData / "tpkx" / "Usa.tpkx", app);
    EXPECT_EQ(package.validation, ok());
    EXPECT_EQ(package.crsName, "Web Mercator");
    EXPECT_EQ(package.epsg, 3857u);
}

TEST(InspectPathEngines, EngineFailuresOfOtherKindsAreRejections) {
    TempDir dir;
    const fs::path not_package = dir.path() / "Layers.tpkx";
    fs::copy_file(kData / "tpkx" / "Layers.tar", not_package);
    const struct {
        fs::path path;
        AppHandle app;
        std::string kind;
        std::string message_start;
    } cases[] = {
        {not_package, kApp, "tpkx",
         "Couldn't read this .tpkx: gdalinfo failed - unable to open '" + not_package.string() + "'."},
        {kData / "tpkx" / "Usa.tpkx", AppHandle(dir.path()), "tpkx",
         "Couldn't read this .tpkx: engine not found: " +
             (dir.path() / "binaries/gdal/bin/gdalinfo").string()},
        {kData / "las" / "simple.las", AppHandle(dir.path()), "las",
         "Couldn't read this point cloud: engine not found: " +
             (dir.path() / "binaries/py3d/bin/python3").string()},
    };
    for (const auto& c : cases) {
        const InspectResult result = inspect_ok(c.path, c.app);
        EXPECT_EQ(result.kind, c.kind) << c.path;
        EXPECT_EQ(result.validation.code, "unsupported") << c.path;
        EXPECT_EQ(result.validation.message, c.message_start) << c.path;
        EXPECT_TRUE(result.outputs.empty()) << c.path;
        EXPECT_EQ(result.sizeBytes, entry_size(c.path)) << c.path;
    }
}

struct SampleCase {
    const char* file;
    const char* kind;
    const char* code;
    const char* crs_name;
    std::optional<std::uint32_t> epsg;
    const char* band_summary;
    bool data_raster;
};

TEST(InspectPathEngines, SampleFilesThroughTheRealGdalinfo) {
    const char* const nad27 = "NAD27 / UTM zone 11N";
    const SampleCase cases[] = {
        // The outermost system has no EPSG identifier; the last one in its
        // WKT is the metre's (9001), which is not a coordinate system.
        {"geotiff/RGB.byte.tif", "geotiff", "ok", "UTM Zone 18, Northern Hemisphere", std::nullopt, "3-band Byte", false},
        {"geotiff/byte.tif", "geotiff", "ok", nad27, 26711, "1-band Byte", true},
        {"geotiff/byte_little_endian_golden.tif", "cog", "ok", nad27, 26711, "1-band Byte", true},
        {"geotiff/byte_nogeoref.tif", "geotiff", "no_crs", "", std::nullopt, "1-band Byte", true},
        {"geotiff/byte_with_ovr.tif", "geotiff", "ok", nad27, 26711, "1-band Byte", true},
        {"geotiff/float32.tif", "geotiff", "ok", nad27, 26711, "1-band Float32", true},
        {"geotiff/int16.tif", "geotiff", "ok", nad27, 26711, "1-band Int16", true},
        {"geotiff/n43.tif", "geotiff", "ok", "WGS 84", 4326, "1-band Int16", true},
        {"geotiff/rgbsmall.tif", "geotiff", "ok", "WGS 84", 4326, "3-band Byte", false},
        {"geotiff/small_world.tif", "geotiff", "ok", "WGS 84", 4326, "3-band Byte", false},
        {"geotiff/small_world_pct.tif", "geotiff", "ok", "WGS 84", 4326, "1-band Byte", true},
        {"geotiff/stefan_full_rgba.tif", "geotiff", "no_crs", "", std::nullopt, "4-band Byte", false},
        {"geotiff/utmsmall.tif", "geotiff", "ok", nad27, 26711, "1-band Byte", true},
        {"mbtiles/byte.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/byte_jpeg.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/corrupt.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/plain_1.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/world_l1.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/world_l1_webp.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"tpkx/Usa.tpkx", "tpkx", "ok", "WGS 84 / Pseudo-Mercator", 3857, "", false},
        {"tpkx/Usa_lod5.tpkx", "tpkx", "ok", "WGS 84 / Pseudo-Mercator", 3857, "", false},
        {"tpkx/Layers.tar", "unknown", "unsupported", "", std::nullopt, "", false},
    };
    const std::string no_crs_end =
        "\u201D has no coordinate system. Orvane can't place it on the map. If a .prj/.tfw file "
        "came with this image, drop it in too.";
    for (const auto& c : cases) {
        const fs::path path = kData / c.file;
        const InspectResult result = inspect_ok(path);
        EXPECT_EQ(result.kind, c.kind) << c.file;
        EXPECT_EQ(result.validation.code, c.code) << c.file;
        if (std::string_view(c.code) == "no_crs") {
            EXPECT_EQ(result.validation.message, "\u201C" + path.filename().string() + no_crs_end);
        } else if (std::string_view(c.code) == "ok") {
            EXPECT_EQ(result.validation.message, "") << c.file;
        }
        EXPECT_EQ(result.crsName, c.crs_name) << c.file;
        EXPECT_EQ(result.epsg, c.epsg) << c.file;
        EXPECT_EQ(result.bandSummary, c.band_summary) << c.file;
        EXPECT_EQ(result.dataRaster, c.data_raster) << c.file;
        EXPECT_EQ(result.sizeBytes, fs::file_size(path)) << c.file;
        EXPECT_EQ(result.outputs.empty(), result.validation.code != "ok") << c.file;
    }
}

// gdalinfo reports the coordinate system of a raster placed by control
// points beside the points, with no transform and none at the top level.
TEST(InspectPathEngines, RasterPlacedByGroundControlPoints) {
    TempDir dir;
    const fs::path placed = dir.path() / "scan.tif";
    auto made = run_capture(gdal_bin(kApp, "gdal_translate"),
                            {"-q", "-a_srs", "EPSG:4326", "-gcp", "0", "0", "10", "50", "-gcp",
                             "20", "0", "11", "50", "-gcp", "0", "20", "10", "49",
                             (kData / "geotiff" / "byte.tif").string(), placed.string()},
                            gdal_envs(kApp));
    ASSERT_TRUE(made.has_value()) << made.error();

    const InspectResult result = inspect_ok(placed);
    EXPECT_EQ(result.kind, "geotiff");
    EXPECT_EQ(result.validation, ok());
    EXPECT_EQ(result.crsName, "WGS 84");
    EXPECT_EQ(result.epsg, 4326u);
    EXPECT_EQ(result.outputs, (std::vector<std::string>{"cog", "pmtiles"}));
}

// A relative path that begins with "-" names a file, not an option of gdalinfo.
TEST(InspectPathEngines, RelativePathStartingWithADash) {
    TempDir dir;
    fs::copy_file(kData / "geotiff" / "byte.tif", dir.path() / "-x.tif");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    auto result = inspect_path(kApp, "-x.tif");
    fs::current_path(previous);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->kind, "geotiff");
    EXPECT_EQ(result->validation, ok());
    EXPECT_EQ(result->bandSummary, "1-band Byte");
}

}  // namespace
}  // namespace orvane
