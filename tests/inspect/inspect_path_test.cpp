// inspect_path end to end: dispatch on real files and folders, and the real
// gdalinfo over the sample rasters, MBTiles and .tpkx packages.
#include "inspect/inspect_path.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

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
    // Neither files nor folders: opening a pipe nobody writes to would wait forever.
    ASSERT_EQ(::mkfifo((d / "pipe.tif").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((d / "pipe.las").c_str(), 0600), 0);
    fs::create_symlink(d / "pipe.tif", d / "to-pipe.mbtiles");
    fs::create_symlink("/dev/null", d / "null.tpkx");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sock_path = (d / "sock.zip").string();
    ASSERT_LT(sock_path.size(), sizeof address.sun_path);
    sock_path.copy(address.sun_path, sock_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);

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
        {"missing.mbtiles", "mbtiles", "unsupported"},
        {"pipe.tif", "geotiff", "unsupported"},
        {"pipe.las", "las", "unsupported"},
        {"to-pipe.mbtiles", "mbtiles", "unsupported"},
        {"null.tpkx", "tpkx", "unsupported"},
        {"sock.zip", "tileset-zip", "unsupported"},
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
              "package, a 3D Tiles tileset (folder, .zip or .3tz), a LAS/LAZ point cloud, or vector data "
              "(GeoPackage, Shapefile, GeoJSON, FlatGeobuf, KML, GPX, CSV, .osm.pbf).");
    EXPECT_EQ(inspect_ok(d / "pipe.tif").validation.message,
              "\u201Cpipe.tif\u201D is a named pipe, not a file or a folder, so Orvane can't read it.");
    EXPECT_EQ(inspect_ok(d / "to-pipe.mbtiles").validation.message,
              "\u201Cto-pipe.mbtiles\u201D is a named pipe, not a file or a folder, so Orvane "
              "can't read it.");
    EXPECT_EQ(inspect_ok(d / "null.tpkx").validation.message,
              "\u201Cnull.tpkx\u201D is a device, not a file or a folder, so Orvane can't read it.");
    EXPECT_EQ(inspect_ok(d / "sock.zip").validation.message,
              "\u201Csock.zip\u201D is a socket, not a file or a folder, so Orvane can't read it.");
}

void sqlite(const fs::path& db, const char* sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
}

// An MBTiles is opened read-only: an SQLite database with a tiles table or
// view that can be read. A missing "format" row is not judged here.
TEST(InspectPathDispatch, MbtilesIsCheckedReadOnly) {
    TempDir dir;
    const fs::path& d = dir.path();
    write_file(d / "empty.mbtiles", "");
    write_file(d / "random.mbtiles", std::string(3000, '\x5a'));
    write_file(d / "short.mbtiles", "SQLite format 3");
    sqlite(d / "no_tiles.mbtiles", "CREATE TABLE metadata (name text, value text)");
    sqlite(d / "view.mbtiles",
           "CREATE TABLE map (zoom_level, tile_column, tile_row, tile_id);"
           "CREATE TABLE images (tile_id, tile_data);"
           "CREATE VIEW Tiles AS SELECT zoom_level, tile_column, tile_row, tile_data FROM map "
           "JOIN images USING (tile_id)");
    sqlite(d / "broken_view.mbtiles",
           "CREATE TABLE t (a); CREATE VIEW tiles AS SELECT a FROM t; DROP TABLE t");
    fs::create_symlink(fs::absolute(kData / "mbtiles" / "byte.mbtiles"), d / "linked.MBTiles");
    const fs::path corrupt = kData / "mbtiles" / "corrupt.mbtiles";
    const struct {
        fs::path path;
        std::string message;  // "" when accepted
    } cases[] = {
        {kData / "mbtiles" / "world_l1.mbtiles", ""},  // no format row
        {d / "view.mbtiles", ""},
        {d / "linked.MBTiles", ""},
        {d / "empty.mbtiles", "\u201Cempty.mbtiles\u201D isn't an MBTiles file: it is not an SQLite database."},
        {d / "random.mbtiles", "\u201Crandom.mbtiles\u201D isn't an MBTiles file: it is not an SQLite database."},
        {d / "short.mbtiles", "\u201Cshort.mbtiles\u201D isn't an MBTiles file: it is not an SQLite database."},
        {d / "no_tiles.mbtiles", "\u201Cno_tiles.mbtiles\u201D isn't an MBTiles file: it has no tiles table."},
        {d / "broken_view.mbtiles", "\u201Cbroken_view.mbtiles\u201D is damaged and can't be read as an "
                                    "MBTiles database: no such table: main.t."},
        {corrupt, "\u201Ccorrupt.mbtiles\u201D is damaged: SQLite reports its database as malformed. Copy or "
                  "export it again."},
        {d / "absent.mbtiles", "\u201Cabsent.mbtiles\u201D does not exist."},
    };
    for (const auto& c : cases) {
        const auto before = fs::exists(c.path) ? fs::last_write_time(c.path) : fs::file_time_type{};
        const InspectResult result = inspect_ok(c.path);
        EXPECT_EQ(result.kind, "mbtiles") << c.path;
        EXPECT_EQ(result.sizeBytes, entry_size(c.path)) << c.path;  // links followed
        if (c.message.empty()) {
            EXPECT_EQ(result.validation, ok()) << c.path;
            EXPECT_EQ(result.epsg, 3857u) << c.path;
            EXPECT_EQ(result.crsName, "Web Mercator") << c.path;
            EXPECT_EQ(result.outputs, std::vector<std::string>{"pmtiles"}) << c.path;
        } else {
            EXPECT_EQ(result.validation.code, "unsupported") << c.path;
            EXPECT_EQ(result.validation.message, c.message) << c.path;
            EXPECT_EQ(result.epsg, std::nullopt) << c.path;
            EXPECT_TRUE(result.outputs.empty()) << c.path;
        }
        if (fs::exists(c.path)) {
            EXPECT_EQ(fs::last_write_time(c.path), before) << c.path;
        }
    }
    // Nothing was written beside the databases (no journal).
    EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 7);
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

TEST(InspectPathEngines, RasterFailuresAreRejectionsWithTheEngineTextBehind) {
    TempDir dir;
    write_file(dir.path() / "text.tif", "this is not a TIFF\n");
    const struct {
        fs::path path;
        AppHandle app;
        std::string message;
        std::string detail_start;  // "" for no detail
        std::uint64_t size;
    } cases[] = {
        {dir.path() / "text.tif", kApp, "\u201Ctext.tif\u201D isn't a GeoTIFF (GDAL can't read it as an image).",
         "gdalinfo failed: ERROR 4: ", 19},
        {dir.path() / "missing.tiff", kApp, "\u201Cmissing.tiff\u201D does not exist.", "", 0},
        {kData / "geotiff" / "byte.tif", AppHandle(dir.path()),
         "Orvane's gdalinfo engine is missing or can't be started, so \u201Cbyte.tif\u201D can't be opened. This "
         "installation of Orvane is incomplete: reinstall it.",
         "gdalinfo failed: engine not found: " + (dir.path() / "binaries/gdal/bin/gdalinfo").string(), 736},
    };
    for (const auto& c : cases) {
        const InspectResult result = inspect_ok(c.path, c.app);
        EXPECT_EQ(result.kind, "geotiff") << c.path;
        EXPECT_EQ(result.validation.code, "unsupported") << c.path;
        EXPECT_EQ(result.validation.message, c.message) << c.path;
        EXPECT_TRUE(result.validation.detail.starts_with(c.detail_start)) << result.validation.detail;
        EXPECT_EQ(result.validation.detail.empty(), c.detail_start.empty()) << c.path;
        EXPECT_EQ(result.sizeBytes, c.size) << c.path;
        EXPECT_TRUE(result.outputs.empty()) << c.path;
    }
}

// gdalinfo never answers something other than JSON with status 0; a stand-in
// does, to show that the raster is then rejected with the parser's message
// while a .tpkx only loses its coordinate system.
TEST(InspectPathEngines, OutputThatIsNotJson) {
    TempDir resources;
    const fs::path bin = resources.path() / "binaries" / "gdal" / "bin";
    fs::create_directories(bin);
    write_file(bin / "gdalinfo", "#!/bin/sh\necho 'Driver: GTiff/GeoTIFF'\n");
    fs::permissions(bin / "gdalinfo", fs::perms::owner_all);
    const AppHandle app(resources.path());

    const InspectResult raster = inspect_ok(kData / "geotiff" / "byte.tif", app);
    EXPECT_EQ(raster.validation.code, "unsupported");
    EXPECT_TRUE(raster.validation.message.starts_with("Could not parse gdalinfo output: [json.exception.parse_error"))
        << raster.validation.message;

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
        std::string message;
        std::string detail;  // the engine's text behind a sentence made from it
    } cases[] = {
        // Read by the application itself: no engine involved.
        {not_package, AppHandle(dir.path()), "tpkx",
         "\u201CLayers.tpkx\u201D isn't an Esri .tpkx tile package (it isn't a ZIP archive).",
         "\u201CLayers.tpkx\u201D isn't a readable .tpkx (zip): not a ZIP archive"},
        {kData / "las" / "simple.las", AppHandle(dir.path()), "las",
         "Orvane's point-cloud engine is missing or can't be started, so \u201Csimple.las\u201D can't be opened. "
         "This installation of Orvane is incomplete: reinstall it.",
         "Couldn't read this point cloud: engine not found: " + (dir.path() / "binaries/py3d/bin/python3").string()},
    };
    for (const auto& c : cases) {
        const InspectResult result = inspect_ok(c.path, c.app);
        EXPECT_EQ(result.kind, c.kind) << c.path;
        EXPECT_EQ(result.validation.code, "unsupported") << c.path;
        EXPECT_EQ(result.validation.message, c.message) << c.path;
        EXPECT_EQ(result.validation.detail, c.detail) << c.path;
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
        // Neither placed nor in a coordinate system: told that it isn't placed.
        {"geotiff/byte_nogeoref.tif", "geotiff", "not_georeferenced", "", std::nullopt, "1-band Byte", true},
        {"geotiff/byte_with_ovr.tif", "geotiff", "ok", nad27, 26711, "1-band Byte", true},
        {"geotiff/float32.tif", "geotiff", "ok", nad27, 26711, "1-band Float32", true},
        {"geotiff/int16.tif", "geotiff", "ok", nad27, 26711, "1-band Int16", true},
        {"geotiff/n43.tif", "geotiff", "ok", "WGS 84", 4326, "1-band Int16", true},
        {"geotiff/rgbsmall.tif", "geotiff", "ok", "WGS 84", 4326, "3-band Byte", false},
        {"geotiff/small_world.tif", "geotiff", "ok", "WGS 84", 4326, "3-band Byte", false},
        {"geotiff/small_world_pct.tif", "geotiff", "ok", "WGS 84", 4326, "1-band Byte", true},
        {"geotiff/stefan_full_rgba.tif", "geotiff", "not_georeferenced", "", std::nullopt, "4-band Byte", false},
        {"geotiff/utmsmall.tif", "geotiff", "ok", nad27, 26711, "1-band Byte", true},
        {"mbtiles/byte.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/byte_jpeg.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/corrupt.mbtiles", "mbtiles", "unsupported", "", std::nullopt, "", false},
        {"mbtiles/plain_1.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/world_l1.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"mbtiles/world_l1_webp.mbtiles", "mbtiles", "ok", "Web Mercator", 3857, "", false},
        {"tpkx/Usa.tpkx", "tpkx", "ok", "Web Mercator", 3857, "", false},
        {"tpkx/Usa_lod5.tpkx", "tpkx", "ok", "Web Mercator", 3857, "", false},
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

namespace orvane {
namespace {

// The levels a raster's PMTiles pyramid makes without a range, as the real
// conversions of these samples hold them (pmtiles header, bytes 100 and 101).
TEST(InspectPathEngines, RastersReportTheLevelsTheirPyramidHas) {
    struct Case {
        const char* file;
        std::uint32_t min, max;
    };
    for (const Case& c : {Case{"RGB.byte.tif", 7, 9}, Case{"byte.tif", 10, 11}, Case{"small_world.tif", 0, 1},
                          Case{"n43.tif", 6, 7}, Case{"rgbsmall.tif", 8, 9}}) {
        const InspectResult result = inspect_ok(kData / "geotiff" / c.file);
        EXPECT_EQ(result.nativeMaxZoom, c.max) << c.file;
        EXPECT_EQ(result.minZoomFloor, c.min) << c.file;
    }
    // Not placed on the map: no levels.
    const InspectResult plain = inspect_ok(kData / "geotiff" / "byte_nogeoref.tif");
    EXPECT_EQ(plain.nativeMaxZoom, std::nullopt);
}

}  // namespace
}  // namespace orvane
