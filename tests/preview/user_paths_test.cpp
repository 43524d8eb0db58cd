// What a preview may read: only files the user handed over (or a conversion
// wrote), through tokens bound to the very file, in bounded ranges.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/preview_commands.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "preview/footprint.hpp"
#include "preview/user_paths.hpp"
#include "support/crs_stripped.hpp"
#include "support/temp_dir.hpp"

using namespace orvane;
using namespace orvane::preview;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const AppHandle kApp{ORVANE_RESOURCES};

}  // namespace

TEST(UserPaths, OnlyHandedOverPathsAreAllowed) {
    TempDir dir;
    fs::create_directories(dir.path() / "dropped" / "inner");
    fs::create_directories(dir.path() / "other");
    write_file(dir.path() / "dropped" / "inner" / "a.tif", "a");
    write_file(dir.path() / "dropped.tif", "b");
    write_file(dir.path() / "droppedX.tif", "c");
    write_file(dir.path() / "other" / "secret.txt", "d");
    fs::create_symlink(dir.path() / "other" / "secret.txt", dir.path() / "dropped" / "link.txt");
    UserPaths paths;
    paths.grant(dir.path() / "dropped");
    paths.grant(dir.path() / "dropped.tif");
    paths.grant(dir.path() / "missing.tif");  // ignored: nothing to grant

    const std::string base = dir.path().string();
    struct Case {
        std::string path;
        bool allowed;
    };
    for (const Case& c : std::initializer_list<Case>{
             {base + "/dropped.tif", true},
             {base + "/dropped/inner/a.tif", true},           // inside a dropped folder
             {base + "/dropped/inner/../inner/a.tif", true},  // same file
             {base + "/droppedX.tif", false},                 // a sibling with a common prefix
             {base + "/other/secret.txt", false},             // never dropped
             {base + "/dropped/../other/secret.txt", false},  // climbs out of the folder
             {base + "/dropped/link.txt", false},             // a link inside that leads out
             {base + "/missing.tif", false},
             {"dropped.tif", false},  // relative
             {"", false},
             {"/etc/passwd", false},
         }) {
        auto answer = paths.allowed(c.path);
        EXPECT_EQ(answer.has_value(), c.allowed) << c.path;
        if (!c.allowed) {
            EXPECT_EQ(answer.error(), "this file was not dropped, chosen or written here, so it cannot be previewed: "
                                      "\u201c" + c.path + "\u201d");
        }
    }
}

TEST(UserPaths, ReadsRangesOfTheTokensFile) {
    TempDir dir;
    const fs::path file = dir.path() / "a.pmtiles";
    write_file(file, "0123456789");
    UserPaths paths;
    paths.grant(file);
    auto token = paths.open(file.string());
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(paths.open(file.string()).value(), *token) << "the same file keeps its token";

    struct Case {
        std::uint64_t offset, length;
        std::string bytes;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, 4, "0123"}, {6, 100, "6789"}, {10, 5, ""}, {3, 0, ""}, {0, kMaxRangeBytes, "0123456789"}}) {
        auto read = paths.read_range(*token, c.offset, c.length);
        ASSERT_TRUE(read) << c.offset << "+" << c.length << ": " << read.error();
        EXPECT_EQ(*read, c.bytes) << c.offset << "+" << c.length;
    }
}

TEST(UserPaths, RefusesReadsItCannotServe) {
    TempDir dir;
    const fs::path file = dir.path() / "a.pmtiles";
    const fs::path swapped = dir.path() / "b.pmtiles";
    const fs::path secret = dir.path() / "secret.txt";
    write_file(file, "0123456789");
    write_file(swapped, "other bytes");
    write_file(secret, "secret");
    UserPaths paths;
    paths.grant(file);
    paths.grant(swapped);
    auto token = paths.open(file.string()).value();
    auto token_b = paths.open(swapped.string()).value();
    UserPaths another_window;
    another_window.grant(file);
    auto foreign = another_window.open(file.string()).value();

    const std::string q = "\u201c" + file.string() + "\u201d";
    EXPECT_EQ(paths.read_range(token, 11, 1).error(),
              "read_range: offset 11 lies past the end of " + q + " (10 bytes)");
    EXPECT_EQ(paths.read_range(token, std::uint64_t(-1), 1).error(),
              "read_range: offset 18446744073709551615 lies past the end of " + q + " (10 bytes)");
    EXPECT_EQ(paths.read_range(token, 0, kMaxRangeBytes + 1).error(),
              "read_range: at most 4194304 bytes can be read at once, not 4194305");
    EXPECT_EQ(paths.read_range("0123abcd", 0, 1).error(), "read_range: unknown file token: 0123abcd");
    EXPECT_EQ(paths.read_range(foreign, 0, 1).error(), "read_range: unknown file token: " + foreign)
        << "a token is only good in the window that issued it";
    EXPECT_EQ(paths.open(secret.string()).error(),
              "this file was not dropped, chosen or written here, so it cannot be previewed: \u201c" +
                  secret.string() + "\u201d");
    EXPECT_EQ(paths.open(dir.path().string()).error(),
              "this file was not dropped, chosen or written here, so it cannot be previewed: \u201c" +
                  dir.path().string() + "\u201d");

    // The path now names another file: the other token's file moved over it,
    // then a link to a file never handed over.
    fs::rename(swapped, file);
    const std::string changed = "read_range: the file is no longer the one opened for the preview: " + q;
    EXPECT_EQ(paths.read_range(token, 0, 1).error(), changed);
    fs::remove(file);
    fs::create_symlink(secret, file);
    EXPECT_EQ(paths.read_range(token, 0, 1).error(), changed);
    EXPECT_FALSE(paths.read_range(token_b, 0, 1)) << "the token's own path is gone";
}

TEST(PreviewCommands, ArgumentsAndRefusals) {
    TempDir dir;
    const fs::path file = dir.path() / "x.bin";
    write_file(file, std::string("\x00\xff\x10hello", 8));
    UserPaths paths;
    auto refused = locate_path_command(kApp, paths, Json{{"path", file.string()}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "this file was not dropped, chosen or written here, so it cannot be previewed: \u201c" +
                                   file.string() + "\u201d");
    paths.grant(file);
    auto located = locate_path_command(kApp, paths, Json{{"path", file.string()}});
    ASSERT_TRUE(located) << located.error();
    EXPECT_EQ((*located)["sizeBytes"], 8);
    EXPECT_TRUE((*located)["bounds"].is_null());
    const std::string token = (*located)["token"].get<std::string>();
    EXPECT_EQ(read_range_command(paths, Json{{"token", token}, {"offset", 0}, {"length", 8}}).value(),
              Json("AP8QaGVsbG8="));

    struct Case {
        Json args;
        std::string error;
    };
    for (const Case& c : std::initializer_list<Case>{
             {Json{{"offset", 0}, {"length", 1}},
              "invalid args `token` for command `read_range`: missing argument `token`"},
             {Json{{"token", token}, {"offset", -1}, {"length", 1}},
              "invalid args `offset` for command `read_range`: invalid value: expected 0 or more, found -1"},
             {Json{{"token", token}, {"offset", 0}, {"length", "1"}},
              "invalid args `length` for command `read_range`: invalid type: expected a whole number, found a string"},
             {Json{{"token", token}, {"offset", 1.5}, {"length", 1}},
              "invalid args `offset` for command `read_range`: invalid value: expected a whole number, found 1.5"},
             {Json{{"token", token}, {"offset", 0}, {"length", 5000000}},
              "read_range: at most 4194304 bytes can be read at once, not 5000000"},
         }) {
        auto answer = read_range_command(paths, c.args);
        ASSERT_FALSE(answer) << c.args.dump();
        EXPECT_EQ(answer.error(), c.error) << c.args.dump();
    }
    EXPECT_EQ(locate_path_command(kApp, paths, Json{{"path", 3}}).error(),
              "invalid args `path` for command `locate_path`: invalid type: expected a string, found a number");
}

TEST(PreviewCommands, Base64) {
    for (auto [in, out] : std::initializer_list<std::pair<std::string, std::string>>{
             {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="}}) {
        EXPECT_EQ(base64(in), out) << in;
    }
}

TEST(Footprint, RealRasterAndPmtilesHeader) {
    UserPaths paths;
    const std::string tif = ORVANE_SHARED_DATA "/geotiff/RGB.byte.tif";
    paths.grant(tif);
    auto located = locate_path_command(kApp, paths, Json{{"path", tif}});
    ASSERT_TRUE(located) << located.error();
    const Json& b = (*located)["bounds"];
    ASSERT_TRUE(b.is_object()) << located->dump();
    // The sample lies over the Bahamas.
    EXPECT_NEAR(b["west"].get<double>(), -78.96, 0.05);
    EXPECT_NEAR(b["north"].get<double>(), 25.55, 0.05);
    EXPECT_LT(b["south"].get<double>(), b["north"].get<double>());
    EXPECT_LT(b["west"].get<double>(), (*located)["location"]["lon"].get<double>());

    std::string header(127, '\0');
    header.replace(0, 7, "PMTiles");
    header[7] = 3;
    auto put = [&](std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
    };
    put(102, -790000000);
    put(106, 236000000);
    put(110, -765000000);
    put(114, 255000000);
    auto bounds = pmtiles_header_bounds(header);
    ASSERT_TRUE(bounds) << bounds.error();
    EXPECT_DOUBLE_EQ(bounds->west, -79.0);
    EXPECT_DOUBLE_EQ(bounds->north, 25.5);
    EXPECT_FALSE(pmtiles_header_bounds(header.substr(0, 100)));
    header[7] = 2;
    EXPECT_FALSE(pmtiles_header_bounds(header));
}

// Point clouds through the point-cloud script, tilesets through their root's
// bounding volume: a marker where they lie, and the area they cover.
TEST(Footprint, PointCloudsAndTilesets) {
    constexpr double kNone = NAN;
    const struct {
        const char* path;  // under ../shared/data
        double lon, lat;   // NAN: no place on the globe
        bool bounds;
        std::optional<std::string> crs = std::nullopt;  // assigned on the card
    } cases[] = {
        {"las/autzen-utm.las", -123.0687, 44.0563, true},      // UTM zone 10N
        {"las/simple.laz", -123.0687, 44.0563, true, "EPSG:2994"},  // Oregon Lambert (ft), assigned
        {"las/with_srs_3857.las", -94.5832, 31.2817, true},    // Web Mercator
        {"las/lone-star.copc.laz", 84.0179, 0.0272, false},   // Earth-centred: no bounds in degrees
        {"las/simple.laz", kNone, kNone, false},               // no coordinate system
        {"3dtiles/folders/BatchedWithTransformBox", -75.612, 40.043, true},
        {"3dtiles/folders/Tileset", -75.612, 40.043, true},
        {"3dtiles/3tz/tileset.3tz", -75.612, 40.043, true},
        {"3dtiles/folders/3tz_basic", kNone, kNone, false},    // a local frame
    };
    for (const auto& c : cases) {
        const std::string path = std::string(ORVANE_SHARED_DATA "/") + c.path;
        auto place = locate(kApp, path, c.crs);
        ASSERT_TRUE(place) << c.path << ": " << place.error();
        EXPECT_EQ(place->bounds.has_value(), c.bounds) << c.path;
        if (std::isnan(c.lon)) {
            EXPECT_FALSE(place->lon || place->lat) << c.path;
            continue;
        }
        ASSERT_TRUE(place->lon && place->lat) << c.path;
        EXPECT_NEAR(*place->lon, c.lon, 1e-3) << c.path;
        EXPECT_NEAR(*place->lat, c.lat, 1e-3) << c.path;
        if (place->bounds) {  // small areas around the place
            const Bounds& b = *place->bounds;
            EXPECT_TRUE(b.west <= *place->lon && *place->lon <= b.east) << c.path;
            EXPECT_TRUE(b.south <= *place->lat && *place->lat <= b.north) << c.path;
            EXPECT_LT(b.east - b.west, 0.05) << c.path;
        }
    }
    // Through the command, the card's coordinate system as inspect_path takes it.
    UserPaths paths;
    const std::string cloud = ORVANE_SHARED_DATA "/las/simple.laz";
    paths.grant(cloud);
    auto assigned = locate_path_command(kApp, paths, Json{{"path", cloud}, {"assignCrs", "2994"}});
    ASSERT_TRUE(assigned) << assigned.error();
    EXPECT_NEAR((*assigned)["location"]["lat"].get<double>(), 44.0563, 1e-3);
    EXPECT_TRUE((*assigned)["bounds"].is_object());
    EXPECT_TRUE((*locate_path_command(kApp, paths, Json{{"path", cloud}}))["location"].is_null());
    EXPECT_FALSE(locate_path_command(kApp, paths, Json{{"path", cloud}, {"assignCrs", 2994}}));
    TempDir dir;
    write_file(dir.path() / "broken.las", "LASF and nothing more");
    auto broken = locate(kApp, (dir.path() / "broken.las").string());
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("the point cloud could not be read: ")) << broken.error();
}

// Vector data by its layers' extent: in degrees as read, a projected one
// carried over, a zipped Shapefile like a bare one; data without a coordinate
// system has no place until one is assigned; an unreadable file is a sentence.
TEST(Footprint, VectorDataByItsLayersExtent) {
    TempDir dir;
    const std::string shapefile = ORVANE_SHARED_DATA "/vector/naturalearth_lowres/naturalearth_lowres.shp";
    const std::string points = ORVANE_SHARED_DATA "/vector/test_gpkg_nulls.gpkg";
    auto make = [&](const std::string& name, std::vector<std::string> args, const std::string& source) {
        const std::string out = (dir.path() / name).string();
        args.insert(args.end(), {out, source});
        auto run = run_capture(gdal_bin(kApp, "ogr2ogr"), args, gdal_envs(kApp));
        EXPECT_TRUE(run) << name << ": " << run.error();
        return out;
    };
    const std::string mercator = make("mercator.geojson", {"-f", "GeoJSON", "-t_srs", "EPSG:3857", "-lco", "RFC7946=NO"}, points);
    const std::string zipped = make("countries.shp.zip", {"-f", "ESRI Shapefile"}, shapefile);
    for (const char* ext : {"shp", "shx", "dbf"}) {
        fs::copy_file(fs::path(shapefile).replace_extension(ext), dir.path() / (std::string("bare.") + ext));
    }
    const std::string bare = (dir.path() / "bare.shp").string();
    const struct {
        std::string path;
        std::optional<std::string> crs;
        double west, south, east, north;  // NAN: no place
        double lon, lat;
    } cases[] = {
        {shapefile, std::nullopt, -180, -90, 180, 83.645, 0, -3.177},
        {points, std::nullopt, 0, 0, 4, 4, 2, 2},
        {mercator, std::nullopt, 0, 0, 4, 4, 2, 2.001},
        {zipped, std::nullopt, -180, -90, 180, 83.645, 0, -3.177},
        {bare, std::nullopt, NAN, NAN, NAN, NAN, NAN, NAN},
        {bare, "EPSG:4326", -180, -90, 180, 83.645, 0, -3.177},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.crs ? " in " + *c.crs : ""));
        auto place = locate(kApp, c.path, c.crs);
        ASSERT_TRUE(place) << place.error();
        if (std::isnan(c.west)) {
            EXPECT_FALSE(place->bounds || place->lon || place->lat);
            continue;
        }
        ASSERT_TRUE(place->bounds && place->lon && place->lat);
        EXPECT_NEAR(place->bounds->west, c.west, 1e-3);
        EXPECT_NEAR(place->bounds->south, c.south, 1e-3);
        EXPECT_NEAR(place->bounds->east, c.east, 1e-3);
        EXPECT_NEAR(place->bounds->north, c.north, 1e-3);
        EXPECT_NEAR(*place->lon, c.lon, 1e-3);
        EXPECT_NEAR(*place->lat, c.lat, 1e-3);
    }
    write_file(dir.path() / "broken.gpkg", "not a database at all");
    auto broken = locate(kApp, (dir.path() / "broken.gpkg").string());
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("GDAL can't read \u201Cbroken.gpkg\u201D as vector data: ")) << broken.error();
}

// Tile packages as inputs: an MBTiles by its metadata's bounds row, a .tpk
// or .tpkx by its item description's extent; a missing, damaged or
// senseless row gives no place.
TEST(Footprint, TilePackagesByTheirBounds) {
    const struct {
        const char* path;  // under ../shared/data
        double west, south, east, north;  // NAN: no place
    } samples[] = {
        {"mbtiles/byte.mbtiles", -117.642, 33.892, -117.629, 33.902},
        {"mbtiles/world_l1.mbtiles", -180, -85, 180, 85},
        {"tpkx/Usa_lod5.tpkx", -178.198, 18.937, -66.973, 71.413},
        {"tpk/states_filled.tpk", -125.381, 18.858, -66.796, 57.025},
        {"mbtiles/corrupt.mbtiles", NAN, NAN, NAN, NAN},
    };
    for (const auto& c : samples) {
        auto place = locate(kApp, std::string(ORVANE_SHARED_DATA "/") + c.path);
        ASSERT_TRUE(place) << c.path << ": " << place.error();
        if (std::isnan(c.west)) {
            EXPECT_FALSE(place->bounds || place->lon) << c.path;
            continue;
        }
        ASSERT_TRUE(place->bounds) << c.path;
        EXPECT_NEAR(place->bounds->west, c.west, 1e-3) << c.path;
        EXPECT_NEAR(place->bounds->south, c.south, 1e-3) << c.path;
        EXPECT_NEAR(place->bounds->east, c.east, 1e-3) << c.path;
        EXPECT_NEAR(place->bounds->north, c.north, 1e-3) << c.path;
    }
    TempDir dir;
    const std::string rows[] = {"", "1,2,3", "1,2,3,4,5", "10,0,5,1", "0,0,x,1", "-200,0,10,10", "nan,0,1,1"};
    for (const std::string& row : rows) {
        const fs::path file = dir.path() / "made.mbtiles";
        fs::remove(file);
        auto made = run_capture("/usr/bin/python3",
                                {"-c",
                                 "import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); "
                                 "d.execute('create table metadata (name text, value text)'); "
                                 "d.execute('insert into metadata values (?, ?)', ('bounds', sys.argv[2])); d.commit()",
                                 file.string(), row},
                                {});
        ASSERT_TRUE(made) << made.error();
        auto place = locate(kApp, file.string());
        ASSERT_TRUE(place) << row << ": " << place.error();
        EXPECT_FALSE(place->bounds) << "\"" << row << "\"";
    }
}

TEST(RenderImage, AGrantedRasterBecomesAPictureHeldInMemory) {
    UserPaths paths;
    const std::string tif = ORVANE_SHARED_DATA "/geotiff/RGB.byte.tif";
    EXPECT_EQ(render_image_command(kApp, paths, Json{{"path", tif}}).error(),
              "this file was not dropped, chosen or written here, so it cannot be previewed: \u201c" + tif + "\u201d");
    paths.grant(tif);
    auto answer = render_image_command(kApp, paths, Json{{"path", tif}});
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE((*answer)["token"].is_string()) << answer->dump();
    auto png = paths.read_range((*answer)["token"].get<std::string>(), 0, kMaxRangeBytes);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_NEAR((*answer)["bounds"]["west"].get<double>(), -78.96, 0.05);
    EXPECT_FALSE(paths.read_range((*answer)["token"].get<std::string>(), png->size() + 1, 1));
}

// A preview never warps a whole large raster without overviews: large on disk
// or once decoded (a sparse 20,000 × 20,000 file is small on disk), it is
// answered with its bounds only; with overviews, or small, it is drawn.
TEST(RenderImage, ALargeRasterWithoutOverviewsGivesItsBoundsOnly) {
    TempDir dir;
    const fs::path& d = dir.path();
    write_file(d / "big.vrt", R"(<VRTDataset rasterXSize="20000" rasterYSize="20000">
  <SRS>EPSG:4326</SRS>
  <GeoTransform>-10, 0.001, 0, 50, 0, -0.001</GeoTransform>
  <VRTRasterBand dataType="Byte" band="1"/>
</VRTDataset>)");
    auto gdal = [&](const char* tool, std::vector<std::string> args) {
        auto run = run_capture(gdal_bin(kApp, tool), std::move(args), gdal_envs(kApp));
        ASSERT_TRUE(run) << tool << ": " << run.error();
    };
    const auto at = [&](const char* name) { return (d / name).string(); };
    gdal("gdal_translate", {"-q", "-co", "SPARSE_OK=TRUE", "-co", "TILED=YES", at("big.vrt"), at("sparse.tif")});
    fs::copy_file(d / "sparse.tif", d / "overviews.tif");
    gdal("gdaladdo", {"-q", "--config", "SPARSE_OK_OVERVIEW", "ON", "-r", "nearest", at("overviews.tif"), "8", "64"});
    gdal("gdal_translate", {"-q", "-outsize", "256", "256", at("big.vrt"), at("small.tif")});
    fs::copy_file(d / "small.tif", d / "padded.tif");
    fs::resize_file(d / "padded.tif", 300ull << 20);  // a hole: nothing is written
    ASSERT_LT(fs::file_size(d / "sparse.tif"), 1u << 20);

    const struct {
        const char* name;
        bool drawn;
    } cases[] = {
        {"sparse.tif", false},    // 400 MB of pixels, no overviews
        {"overviews.tif", true},  // the same with overviews
        {"padded.tif", false},    // a 300 MB file without overviews
        {"small.tif", true},
    };
    UserPaths paths;
    for (const auto& c : cases) {
        paths.grant(d / c.name);
        auto answer = render_image_command(kApp, paths, Json{{"path", at(c.name)}});
        ASSERT_TRUE(answer) << c.name << ": " << answer.error();
        EXPECT_EQ((*answer)["token"].is_string(), c.drawn) << c.name << ": " << answer->dump();
        const Json& b = (*answer)["bounds"];
        EXPECT_NEAR(b["west"].get<double>(), -10, 0.05) << c.name;
        EXPECT_NEAR(b["east"].get<double>(), 10, 0.05) << c.name;
        EXPECT_NEAR(b["south"].get<double>(), 30, 0.05) << c.name;
        EXPECT_NEAR(b["north"].get<double>(), 50, 0.05) << c.name;
    }
}

// A raster without a coordinate system of its own is placed and drawn in the
// one assigned on its card; without it, it has no place.
TEST(RenderImage, ARasterIsPlacedAndDrawnInTheAssignedCoordinateSystem) {
    TempDir dir;
    const fs::path bare = dir.path() / "bare.tif";
    orvane::testing::write_without_crs(kApp, ORVANE_SHARED_DATA "/geotiff/RGB.byte.tif", bare, dir.path());
    UserPaths paths;
    paths.grant(bare);
    const Json plain{{"path", bare.string()}};
    const Json assigned{{"path", bare.string()}, {"assignCrs", "EPSG:32618"}};

    auto unplaced = locate_path_command(kApp, paths, plain);
    ASSERT_TRUE(unplaced) << unplaced.error();
    EXPECT_TRUE((*unplaced)["bounds"].is_null()) << unplaced->dump();
    EXPECT_FALSE(render_image_command(kApp, paths, plain));

    auto placed = locate_path_command(kApp, paths, assigned);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_NEAR((*placed)["bounds"]["west"].get<double>(), -78.96, 0.05) << placed->dump();
    auto drawn = render_image_command(kApp, paths, assigned);
    ASSERT_TRUE(drawn) << drawn.error();
    ASSERT_TRUE((*drawn)["token"].is_string()) << drawn->dump();
    EXPECT_NEAR((*drawn)["bounds"]["west"].get<double>(), -78.96, 0.05);
    auto png = paths.read_range((*drawn)["token"].get<std::string>(), 0, 8);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(*png, "\x89PNG\r\n\x1a\n");

    auto unknown = render_image_command(kApp, paths, Json{{"path", bare.string()}, {"assignCrs", "EPSG:1"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown coordinate system: EPSG:1 is not in GDAL's EPSG database");
}
