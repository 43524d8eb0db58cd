// Conversions through the real engines in resources/.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "base/tile_grid.hpp"
#include "convert/convert_file.hpp"
#include "inspect/input_kind.hpp"
#include "convert_support.hpp"
#include "large_raster.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

// Runs whole conversions through convert_file and checks the output files, the progress events,
// the error sentences and what is left in the output folder. Most tests go through request() and
// convert(), which return a Conversion; tests that cancel call convert_file themselves, because
// they need to hold the sink and the state. The fixtures build on each other: real GDAL, then
// pmtiles, then wrappers that record each engine's arguments and environment, then a large raster
// for cancelling. Many tests place an old output first, to see that success replaces it and
// failure keeps it.
struct Conversion {
    std::expected<ConvertResult, std::string> result;
    std::vector<ProgressPayload> events;
};

// Each call gets its own sink and state, so no cancellation or event carries over from one
// conversion to the next. The events are read after convert_file has returned, on success and on
// failure alike.
Conversion convert(const AppHandle& app, const ConvertRequest& request) {
    ProgressRecorder sink;
    ConvertState state;
    auto result = convert_file(app, sink, state, request);
    return {std::move(result), sink.progress()};
}

// The id is fixed because expect_sound_progress compares each event with "job-1". The kind is
// passed on as given and not derived from the file: byte.tif is also converted as kind "cog"
// below.
ConvertRequest request(const fs::path& input, std::string kind, std::string format,
                       const fs::path& out, bool reproject = false) {
    return {"job-1", input.string(), std::move(kind), std::move(format), out.string(), reproject};
}

// Every event belongs to the job, stays within 0..1, and a success ends with "Done" at 1.
void expect_sound_progress(const Conversion& c, const std::vector<std::string>& stages) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. It also guards the
    // back() calls below, which need at least one event.
    ASSERT_FALSE(c.events.empty());
    for (const ProgressPayload& e : c.events) {
        EXPECT_EQ(e.id, "job-1");
        EXPECT_GE(e.fraction, 0.0);
        EXPECT_LE(e.fraction, 1.0);
    }
    // For a failed run the caller lists the stages up to the one that failed, without "Done"; this
    // comparison is then what proves that "Done" was not sent.
    EXPECT_EQ(stage_sequence(c.events), stages);
    if (c.result) {
        EXPECT_EQ(c.events.back().stage, "Done");
        EXPECT_EQ(c.events.back().fraction, 1.0);
    }
}

// Errors come back as text that starts with "FAILED: ", so callers can print them as they are.
// They notice them by that prefix, or because the text does not parse as JSON or lacks what they
// search for.
std::string pmtiles(const std::vector<std::string>& args) {
    auto out = run_capture(pmtiles_bin(AppHandle(real_resources())), args, {});
    if (!out) return "FAILED: " + out.error();
    return *out;
}

// The header's centre as the tool itself reads it: inside the bounds.
nlohmann::json expect_centre_in_bounds(const fs::path& file) {
    const std::string shown = pmtiles({"show", "--header-json", file.string()});
    // With exceptions turned off, text that is not JSON gives a discarded value. A "FAILED: ..."
    // answer thus ends in the failure below, with the tool's message, and not in a thrown
    // exception.
    const nlohmann::json header = nlohmann::json::parse(shown, nullptr, false);
    if (header.is_discarded() || !header.contains("center") || !header.contains("bounds")) {
        ADD_FAILURE() << "pmtiles show: " << shown;
        // The caller gets a null JSON value here and must test for a key before reading it.
        return {};
    }
    // Bounds are west, south, east, north, and the centre is longitude, latitude, zoom. So c[0] is
    // compared with b[0] and b[2], and c[1] with b[1] and b[3].
    const auto& b = header["bounds"];
    const auto& c = header["center"];
    EXPECT_TRUE(c[0] >= b[0] && c[0] <= b[2] && c[1] >= b[1] && c[1] <= b[3]) << file << ": " << header.dump();
    return header;
}

// Reads a PMTiles v3 header and fetches one tile at each end of its zoom range
// (tile_magic is ASCII: the tool's output reaches us as lossy UTF-8); its
// centre lies within its bounds.
void expect_readable_pmtiles(const fs::path& file, std::string_view tile_magic) {
    expect_centre_in_bounds(file);
    const std::string verify = pmtiles({"verify", file.string()});
    EXPECT_FALSE(verify.starts_with("FAILED")) << verify;
    const std::string bytes = read_file(file);
    // The fixed header of a version 3 archive is 127 bytes long. This check keeps the reads below
    // inside the string; the last one takes bytes 114 to 117.
    ASSERT_GE(bytes.size(), 127u);
    ASSERT_EQ(bytes.substr(0, 7), "PMTiles");
    ASSERT_EQ(bytes[7], 3);
    // Reads a little-endian 32-bit number, highest byte first into v: the bytes 01 02 00 00 give
    // 0x0201, which is 513. Going through unsigned char stops a byte of 0x80 or more from being
    // sign-extended, and the final cast restores negative positions, so FF FF FF FF gives -1.
    auto i32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return static_cast<std::int32_t>(v);
    };
    // Plain char may be signed, so the zoom bytes are widened through unsigned char as well.
    const int min_zoom = static_cast<unsigned char>(bytes[100]);
    const int max_zoom = static_cast<unsigned char>(bytes[101]);
    // The middle of the bounds.
    const double lon = (double(i32(102)) + i32(110)) / 2e7;
    // Positions are stored in units of 1e-7 degrees, so dividing the sum of two by 2e7 gives their
    // mean: 338000000 and 340000000 give 33.9. Converting to double before adding matters, because
    // two longitudes near 180 degrees add up to more than an int32 can hold.
    const double lat = (double(i32(106)) + i32(114)) / 2e7;
    EXPECT_LE(min_zoom, max_zoom);
    // When both zooms are equal the same tile is simply fetched twice.
    for (int z : {min_zoom, max_zoom}) {
        // There are 2^z tiles along each side of the grid, for example 1024 at zoom 10.
        const double n = std::ldexp(1.0, z);
        const double lat_rad = lat * M_PI / 180.0;
        // Longitude maps linearly to columns, counted from the west. At zoom 10, -117.64 gives
        // 62.36 / 360 * 1024 = 177.4, so column 177.
        const int x = static_cast<int>((lon + 180.0) / 360.0 * n);
        // Latitude goes through the Web Mercator formula, and rows count from the north. At zoom
        // 10, 33.9 degrees gives about 0.3998 * 1024 = 409.4, so row 409. MBTiles counts its rows
        // from the south instead, so its row numbers can't be used here.
        const int y = static_cast<int>((1.0 - std::asinh(std::tan(lat_rad)) / M_PI) / 2.0 * n);
        const std::string tile = pmtiles({"tile", file.string(), std::to_string(z),
                                          std::to_string(x), std::to_string(y)});
        // A "FAILED: ..." answer does not hold the magic either, so a tile that is absent from the
        // archive fails here too, with the tool's message cut to 200 characters.
        EXPECT_NE(tile.find(tile_magic), std::string::npos)
            << "tile " << z << "/" << x << "/" << y << " of " << file << ": " << tile.substr(0, 200);
    }
}

// GoogleTest builds a new fixture object for each test, so each test starts with its own empty
// output folder.
class RealEngines : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    }
    AppHandle app{real_resources()};
    TempDir out;
};

class RealEnginesWithPmtiles : public RealEngines {
protected:
    void SetUp() override {
        RealEngines::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function. Without
        // this check the code would go on and could report a second reason.
        if (IsSkipped() || HasFatalFailure()) return;
        if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    }
};

TEST_F(RealEngines, CogOutputsFollowTheCogLayout) {
    struct Case {
        std::string input, band_type;
    };
    for (const Case& c : {Case{"geotiff/byte.tif", "Byte"}, Case{"geotiff/RGB.byte.tif", "Byte"},
                          Case{"geotiff/float32.tif", "Float32"}}) {
        SCOPED_TRACE(c.input);
        const fs::path input = shared_data(c.input);
        // Only the last extension is dropped: RGB.byte.tif has the stem "RGB.byte" and becomes
        // RGB.byte_cog.tif.
        const fs::path output = out.path() / (input.stem().string() + "_cog.tif");
        write_file(output, "yesterday's output");  // a successful run replaces it

        Conversion conv = convert(app, request(input, "geotiff", "cog", out.path()));
        ASSERT_TRUE(conv.result) << conv.result.error();
        EXPECT_EQ(conv.result->outputPath, output.string());
        // The old text stood at this path before the run, so the size and the layout checks below
        // also show that it was replaced.
        EXPECT_EQ(conv.result->outputBytes, fs::file_size(output));
        expect_sound_progress(conv, {"Writing Cloud-Optimized GeoTIFF", "Done"});

        const nlohmann::json info = gdalinfo_json(output);
        EXPECT_EQ(info["metadata"]["IMAGE_STRUCTURE"]["LAYOUT"], "COG");
        EXPECT_EQ(info["metadata"]["IMAGE_STRUCTURE"]["COMPRESSION"], "DEFLATE");
        EXPECT_EQ(info["bands"][0]["type"], c.band_type);
        EXPECT_EQ(cog_layout_problems(output), std::vector<std::string>{});
    }
    // The listing must hold exactly the three outputs, so a work folder or temporary file left by
    // one of the runs would show up here.
    EXPECT_EQ(folder_entries(out.path()),
              (std::vector<std::string>{"RGB.byte_cog.tif", "byte_cog.tif", "float32_cog.tif"}));
}

// Outside the reprojected image there is no data: a source without nodata
// gets an alpha band (transparent there), one with nodata keeps it, one with
// an alpha band keeps its four bands. The chain's two steps (warp to a plain
// GeoTIFF, then the COG driver) write the very bytes of one `gdalwarp -of COG`.
TEST_F(RealEngines, ReprojectedCogIsInWebMercatorAndEmptyOutsideTheImage) {
    struct Case {
        std::string input;
        std::vector<std::string> bands;  // colour interpretations
        bool nodata;
    };
    // Inputs made by the test go into a subfolder, so the listing at the end can tell them from
    // leftovers in the output folder.
    const fs::path rgba = out.path() / "src" / "rgba.tif";
    fs::create_directories(rgba.parent_path());
    // Gives the RGBA picture a position without touching its pixels: the corners are upper left
    // 10, 50 and lower right 10.2, 49.8 in degrees, a square of 0.2 degrees. The warp needs a
    // source with a coordinate system.
    auto made = run_capture(gdal_bin(app, "gdal_translate"),
                            {"-a_srs", "EPSG:4326", "-a_ullr", "10", "50", "10.2", "49.8",
                             shared_data("geotiff/stefan_full_rgba.tif").string(), rgba.string()},
                            gdal_envs(app));
    ASSERT_TRUE(made) << made.error();
    const Case cases[] = {
        {shared_data("geotiff/utmsmall.tif").string(), {"Gray", "Alpha"}, false},
        {shared_data("geotiff/RGB.byte.tif").string(), {"Red", "Green", "Blue"}, true},
        {rgba.string(), {"Red", "Green", "Blue", "Alpha"}, false},
    };
    // All three cases write into the same folder, one after the other, and each clears its files
    // before the next one starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Conversion conv = convert(app, request(c.input, "geotiff", "cog", out.path(), true));
        ASSERT_TRUE(conv.result) << conv.result.error();
        expect_sound_progress(conv, {"Reprojecting to Web Mercator + writing COG", "Done"});
        const fs::path output = conv.result->outputPath;
        const nlohmann::json info = gdalinfo_json(output);
        EXPECT_EQ(info["metadata"]["IMAGE_STRUCTURE"]["LAYOUT"], "COG");
        // The WKT is searched for the whole EPSG:3857 identifier, with its closing bracket, so a
        // longer code that begins with the same digits can't match.
        EXPECT_NE(info["coordinateSystem"]["wkt"].get<std::string>().find("ID[\"EPSG\",3857]"),
                  std::string::npos);
        EXPECT_EQ(cog_layout_problems(output), std::vector<std::string>{});
        std::vector<std::string> bands;
        for (const auto& band : info["bands"]) bands.push_back(band.value("colorInterpretation", ""));
        // Compares the number of bands as well as their colours, so an extra alpha band added to
        // the RGB or RGBA source fails here.
        EXPECT_EQ(bands, c.bands);
        EXPECT_EQ(info["bands"][0].contains("noDataValue"), c.nodata);

        const fs::path one = out.path() / "src" / "one-process.tif";
        // The reference run must use the same resampling, compression and overview options as the
        // chain, or the bytes would differ. When the chain's options change, these have to change
        // with them.
        std::vector<std::string> args{"-t_srs", "EPSG:3857", "-r", "bilinear", "-multi", "-wo",
                                      "NUM_THREADS=ALL_CPUS", "-wm", "1024"};
        // This covers the RGBA source too: it has no nodata, and its own alpha band is still the
        // only one in the result, as the expected four bands show.
        if (!c.nodata) args.push_back("-dstalpha");
        args.insert(args.end(), {"-of", "COG", "-co", "COMPRESS=DEFLATE", "-co",
                                 "OVERVIEW_RESAMPLING=AVERAGE", "-co", "NUM_THREADS=ALL_CPUS",
                                 "-overwrite", c.input, one.string()});
        auto warped = run_capture(gdal_bin(app, "gdalwarp"), args, gdal_envs(app));
        ASSERT_TRUE(warped) << warped.error();
        // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not the
        // contents of two binary files.
        EXPECT_TRUE(read_file(output) == read_file(one)) << "differs from one gdalwarp -of COG";
        fs::remove(one);
        fs::remove(output);
    }
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"src"});
}

// A data raster without nodata is given one outside its data instead of an
// alpha band: NaN for floats, the type's lowest value for integers when the
// data does not hold it (else alpha); a raster with nodata keeps its own.
TEST_F(RealEngines, ReprojectedDataRasterKeepsNodataAsNodata) {
    const fs::path src = out.path() / "src";
    fs::create_directories(src);
    auto made = [&](const std::string& sample, const std::vector<std::string>& options, const std::string& name) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {shared_data(sample).string(), (src / name).string()});
        auto r = run_capture(gdal_bin(app, "gdal_translate"), args, gdal_envs(app));
        if (!r) throw std::runtime_error(r.error());
        return (src / name).string();
    };
    struct Case {
        std::string input;
        std::vector<std::string> bands;
        std::optional<double> nodata;  // NaN stands for NaN
        std::string note;
    };
    const double nan = std::nan("");
    // Placed in polar stereographic, where Web Mercator turns it by 45 degrees.
    const std::vector<std::string> polar{"-a_srs", "EPSG:3031", "-a_ullr", "1000000", "1020000", "1020000", "1000000"};
    auto with = [&](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {made("geotiff/float32.tif", polar, "float32.tif"), {"Gray"}, nan,
         "The area outside the data holds the nodata value NaN."},
        {made("geotiff/int16.tif", polar, "int16.tif"), {"Gray"}, -32768.0,
         "The area outside the data holds the nodata value -32768."},
        {made("geotiff/int16.tif", with(polar, {"-scale", "74", "255", "-32768", "32767"}), "lowest_used.tif"),
         {"Gray", "Alpha"}, std::nullopt, ""},
        {made("geotiff/int16.tif", with(polar, {"-a_nodata", "7"}), "own_nodata.tif"), {"Gray"}, 7.0, ""},
    };
    // Reprojected by the warper, or aligned to map tiles by the COG driver.
    for (const bool aligned : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + (aligned ? " aligned to map tiles" : ""));
        ConvertRequest job = request(c.input, "geotiff", "cog", out.path(), true);
        job.webAligned = aligned;
        Conversion conv = convert(app, job);
        ASSERT_TRUE(conv.result) << conv.result.error();
        if (aligned) {
            EXPECT_TRUE(conv.result->note.starts_with("Aligned to map tiles at zoom ")) << conv.result->note;
            EXPECT_TRUE(conv.result->note.ends_with(c.note)) << conv.result->note;
        } else {
            EXPECT_EQ(conv.result->note, c.note);
        }
        const fs::path output = conv.result->outputPath;
        const nlohmann::json info = gdalinfo_json(output);
        std::vector<std::string> bands;
        for (const auto& band : info["bands"]) bands.push_back(band.value("colorInterpretation", ""));
        EXPECT_EQ(bands, c.bands);
        const nlohmann::json& band = info["bands"][0];
        ASSERT_EQ(band.contains("noDataValue"), c.nodata.has_value());
        if (!c.nodata) continue;
        // The value is set, and the area outside the rotated footprint holds it.
        const fs::path raw = src / "pixels.raw";
        auto r = run_capture(gdal_bin(app, "gdal_translate"),
                             {"-q", "-ot", "Float64", "-of", "ENVI", output.string(), raw.string()}, gdal_envs(app));
        ASSERT_TRUE(r) << r.error();
        const std::string bytes = read_file(raw);
        long holding = 0;
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            double v;
            std::memcpy(&v, bytes.data() + i, 8);
            holding += std::isnan(*c.nodata) ? std::isnan(v) : v == *c.nodata;
        }
        if (std::isnan(*c.nodata)) {
            EXPECT_TRUE(band["noDataValue"].is_string() && band["noDataValue"] == "NaN") << band["noDataValue"];
        } else {
            EXPECT_EQ(band["noDataValue"].get<double>(), *c.nodata);
        }
        EXPECT_GT(holding, 0);
        fs::remove(output);
    }
}

// Aligned to map tiles: the COG's origin is the corner of a map tile and its
// pixel size the resolution of one zoom level, whose number the note gives.
TEST_F(RealEngines, WebAlignedCogLinesUpWithTheTileGrid) {
    ConvertRequest req = request(shared_data("geotiff/RGB.byte.tif"), "geotiff", "cog", out.path(), true);
    req.webAligned = true;
    Conversion conv = convert(app, req);
    ASSERT_TRUE(conv.result) << conv.result.error();
    const nlohmann::json info = gdalinfo_json(conv.result->outputPath);
    EXPECT_EQ(info["metadata"]["IMAGE_STRUCTURE"]["LAYOUT"], "COG");
    EXPECT_EQ(cog_layout_problems(conv.result->outputPath), std::vector<std::string>{});
    const auto& gt = info["geoTransform"];
    const double resolution = gt[1].get<double>();
    const int zoom = nearest_zoom(resolution);
    ASSERT_GE(zoom, 0);
    EXPECT_NEAR(resolution, zoom_resolution(zoom), 1e-9 * resolution);
    EXPECT_NEAR(-gt[5].get<double>(), resolution, 1e-9 * resolution);
    const double tile = zoom_resolution(zoom) * kTileSize;
    for (const double corner : {gt[0].get<double>() + mercator_half_world(), mercator_half_world() - gt[3].get<double>()}) {
        const double tiles = corner / tile;
        EXPECT_NEAR(tiles, std::round(tiles), 1e-6) << corner;
    }
    EXPECT_EQ(info["bands"][0]["block"], nlohmann::json::array({256, 256}));
    EXPECT_EQ(conv.result->note, "Aligned to map tiles at zoom " + std::to_string(zoom) + ".");
}

// pmtiles prints its progress bar on standard output: the bar's percentages
// move the stage forward, in order, between its start and its end.
TEST_F(RealEnginesWithPmtiles, RepackProgressFollowsThePmtilesBar) {
    const fs::path input = out.path() / "src" / "many.mbtiles";
    fs::create_directories(input.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(input.c_str(), &db), SQLITE_OK);
    // The recursive query counts i from 0 to 4095 and spreads the tiles over 256 columns and 16
    // rows of zoom 8: i = 300 lands in column 44, row 1. The number printed into each blob makes
    // it differ from the others; equal tiles would be stored once and leave less work to report
    // on.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE metadata (name text, value text);"
                           "INSERT INTO metadata VALUES ('format', 'png');"
                           "CREATE TABLE tiles (zoom_level integer, tile_column integer, "
                           "tile_row integer, tile_data blob);"
                           // 4096 distinct tiles: about a second of pmtiles, with
                           // a dozen bars (it slows down fast on more).
                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4095) "
                           "INSERT INTO tiles SELECT 8, i % 256, i / 256, "
                           "CAST(X'89504E470D0A1A0A' || printf('%08d', i) AS BLOB) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the conversion, so that pmtiles opens a finished file on which this process
    // holds no lock.
    sqlite3_close(db);
    Conversion conv = convert(app, request(input, "mbtiles", "pmtiles", out.path()));
    ASSERT_TRUE(conv.result) << conv.result.error();
    std::vector<double> fractions;
    for (const ProgressPayload& e : conv.events) {
        // Only this stage counts here; the closing "Done" event would otherwise add another 1.0.
        if (e.stage == "Repacking to PMTiles") fractions.push_back(e.fraction);
    }
    // Three is the smallest number that can hold the start, one value from the bar and the end.
    ASSERT_GE(fractions.size(), 3u);
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    // Equal neighbours are allowed, a step back is not.
    EXPECT_TRUE(std::ranges::is_sorted(fractions));
    // A stage that only sent 0 and 1 would pass the order check, so at least one value strictly
    // between them must have come from the bar.
    EXPECT_TRUE(std::ranges::any_of(fractions, [](double f) { return f > 0.0 && f < 1.0; }));
}

// pmtiles marks the archive of an MBTiles without a "format" row as holding
// tiles of unknown type; its tiles' own bytes decide the type instead, and a
// file whose tiles are of no known kind fails with one sentence.
TEST_F(RealEnginesWithPmtiles, MbtilesWithoutFormatGetsTheTypeOfItsTiles) {
    const fs::path output = out.path() / "world_l1.pmtiles";
    Conversion conv = convert(app, request(shared_data("mbtiles/world_l1.mbtiles"), "mbtiles",
                                           "pmtiles", out.path()));
    ASSERT_TRUE(conv.result) << conv.result.error();
    const std::string show = pmtiles({"show", output.string()});
    // The type is read back from the finished archive through the tool, so this tests what other
    // readers of the file will see.
    EXPECT_NE(show.find("tile type: jpg"), std::string::npos) << show;
    EXPECT_NE(show.find("tile compression: none"), std::string::npos) << show;
    expect_readable_pmtiles(output, "JFIF");

    // The same file with its tiles replaced by text.
    const fs::path odd = out.path() / "src" / "odd.mbtiles";
    // The changed file is a copy in a subfolder: the shared test data stays as it is, and an
    // odd.pmtiles would stand out in the output folder.
    fs::create_directories(odd.parent_path());
    fs::copy_file(shared_data("mbtiles/world_l1.mbtiles"), odd);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(odd.c_str(), &db), SQLITE_OK);
    // The update has no WHERE clause, so not one recognisable tile is left from which a type could
    // be taken.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE tiles SET tile_data = CAST('hello' AS BLOB)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Conversion bad = convert(app, request(odd, "mbtiles", "pmtiles", out.path()));
    ASSERT_FALSE(bad.result);
    EXPECT_EQ(bad.result.error(),
              "\u201C" + odd.string() +
                  "\u201D does not say what kind of tiles it holds (it has no \u201Cformat\u201D "
                  "entry), and they are not all PNG, JPEG, WebP, AVIF or vector tiles.");
    EXPECT_FALSE(fs::exists(out.path() / "odd.pmtiles"));
}

TEST_F(RealEnginesWithPmtiles, RasterBecomesPmtilesWithWebpTiles) {
    Conversion conv = convert(app, request(shared_data("geotiff/RGB.byte.tif"), "geotiff",
                                           "pmtiles", out.path()));
    ASSERT_TRUE(conv.result) << conv.result.error();
    expect_sound_progress(conv, {"Reprojecting to Web Mercator", "Rendering tile pyramid",
                                 "Building overviews", "Packing PMTiles", "Done"});
    // The chain goes through an intermediate MBTiles and a folder of parts, and neither may remain
    // next to the output.
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"RGB.byte.pmtiles"});
    expect_readable_pmtiles(out.path() / "RGB.byte.pmtiles", "WEBP");
}

// Folders and files whose names are not UTF-8 are the user's too: the engines
// get their bytes (pmtiles, which reads its arguments as text, a spelling
// through links), and only the answer's text is lossy.
TEST_F(RealEnginesWithPmtiles, FoldersAndNamesThatAreNotUtf8) {
    const fs::path folder = out.path() / "caf\xE9";
    fs::create_directories(folder / "in");
    fs::copy_file(shared_data("mbtiles/byte.mbtiles"), folder / "in" / "b\xE9.mbtiles");
    const struct {
        fs::path input;
        std::string kind, output;
    } cases[] = {
        {shared_data("geotiff/byte.tif"), "geotiff", "byte.pmtiles"},        // the tile pyramid's pmtiles
        {shared_data("mbtiles/byte.mbtiles"), "mbtiles", "byte.pmtiles"},    // a repack
        {folder / "in" / "b\xE9.mbtiles", "mbtiles", "output.pmtiles"},      // and its input too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.string());
        Conversion conv = convert(app, request(c.input, c.kind, "pmtiles", folder));
        ASSERT_TRUE(conv.result) << conv.result.error();
        EXPECT_EQ(conv.result->outputPath, out.path().string() + "/caf\uFFFD/" + c.output);
        EXPECT_EQ(read_file(folder / c.output).substr(0, 8), std::string("PMTiles\x03", 8));
        fs::remove(folder / c.output);
    }
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"in"});
}

// Names near the file system's 255 bytes: whatever fits as an output
// converts (the work folder's own names are short), and an output name past
// the limit is refused in a sentence before anything starts.
TEST_F(RealEnginesWithPmtiles, LongInputNames) {
    const struct {
        std::size_t length;  // of the input's name, ".tif" included
        std::string format;
        bool fits;
    } cases[] = {
        {242, "cog", true}, {247, "cog", true}, {247, "pmtiles", true},
        {251, "cog", true},    // its output name is 255 bytes
        {252, "cog", false},   // and this one 256
        {255, "pmtiles", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " " + c.format);
        const std::string stem(c.length - 4, 'n');
        const fs::path input = out.path() / (stem + ".tif");
        fs::copy_file(shared_data("geotiff/byte.tif"), input);
        const std::string output = stem + (c.format == "cog" ? "_cog.tif" : ".pmtiles");
        Conversion conv = convert(app, request(input, "geotiff", c.format, out.path()));
        if (c.fits) {
            ASSERT_TRUE(conv.result) << conv.result.error();
            EXPECT_TRUE(fs::exists(out.path() / output));
        } else {
            ASSERT_FALSE(conv.result);
            EXPECT_EQ(conv.result.error(), "the output\u2019s name would be " + std::to_string(output.size()) +
                                               " bytes long, more than the 255 a file name can have: \u201C" +
                                               output + "\u201D");
            EXPECT_TRUE(conv.events.empty());
        }
        fs::remove(input);
        if (c.fits) fs::remove(out.path() / output);
        EXPECT_TRUE(folder_entries(out.path()).empty());
    }
}

TEST_F(RealEnginesWithPmtiles, TilePackagesBecomePmtiles) {
    struct Case {
        std::string input, kind, output, magic;
        std::vector<std::string> stages;
    };
    const Case cases[] = {
        {"mbtiles/byte.mbtiles", "mbtiles", "byte.pmtiles", "PNG",
         {"Repacking to PMTiles", "Done"}},
        {"mbtiles/world_l1_webp.mbtiles", "mbtiles", "world_l1_webp.pmtiles", "WEBP",
         {"Repacking to PMTiles", "Done"}},
        {"tpkx/Usa.tpkx", "tpkx", "Usa.pmtiles", "PNG",
         {"Reading Esri tiles (.tpkx)", "Packing PMTiles", "Done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Conversion conv = convert(app, request(shared_data(c.input), c.kind, "pmtiles", out.path()));
        ASSERT_TRUE(conv.result) << conv.result.error();
        expect_sound_progress(conv, c.stages);
        expect_readable_pmtiles(out.path() / c.output, c.magic);
    }
    EXPECT_EQ(folder_entries(out.path()),
              (std::vector<std::string>{"Usa.pmtiles", "byte.pmtiles", "world_l1_webp.pmtiles"}));
}

// pmtiles puts the centre of byte.tif and of Usa_lod5.tpkx on the other side
// of the globe when the MBTiles has no "center" row: it is moved to the middle
// of the bounds at the lowest zoom. A centre the MBTiles gives inside its
// bounds stays.
TEST_F(RealEnginesWithPmtiles, TheCentreLiesWithinTheBounds) {
    // The row is added to a copy, because the shared file has to keep its missing centre for other
    // uses.
    const fs::path given = out.path() / "given.mbtiles";
    fs::copy_file(shared_data("mbtiles/byte.mbtiles"), given);
    auto inserted = run_capture("/usr/bin/sqlite3", {given.string(),
                                "INSERT INTO metadata (name, value) VALUES ('center', '-117.64,33.9,11')"}, {});
    ASSERT_TRUE(inserted) << inserted.error();
    struct Case {
        fs::path input;
        std::string kind, output;
        std::vector<double> centre;  // lon, lat, zoom
    };
    // An empty centre means that no exact position is expected: the centre must then lie within
    // the bounds and its zoom must be the lowest one.
    const Case cases[] = {
        // The pyramid's bounds are the reprojected raster's own extent.
        {shared_data("geotiff/byte.tif"), "geotiff", "byte.pmtiles", {-117.6355387, 33.8970367, 10}},
        {shared_data("tpkx/Usa_lod5.tpkx"), "tpkx", "Usa_lod5.pmtiles", {}},
        {given, "mbtiles", "given.pmtiles", {-117.64, 33.9, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Conversion conv = convert(app, request(c.input, c.kind, "pmtiles", out.path()));
        ASSERT_TRUE(conv.result) << conv.result.error();
        const nlohmann::json header = expect_centre_in_bounds(out.path() / c.output);
        // expect_centre_in_bounds returns null after a failure. On a const JSON value, reading a
        // key that does not exist is undefined, so the test stops here first.
        ASSERT_TRUE(header.contains("center"));
        if (c.centre.empty()) {
            EXPECT_EQ(header["center"][2], header["minzoom"]);
            continue;
        }
        // The tolerance is one unit of the header's own precision: -117.64 is stored as
        // -1176400000, in steps of 1e-7 degrees.
        EXPECT_NEAR(header["center"][0].get<double>(), c.centre[0], 1e-7);
        EXPECT_NEAR(header["center"][1].get<double>(), c.centre[1], 1e-7);
        EXPECT_EQ(header["center"][2].get<double>(), c.centre[2]);
    }
    // The repack of a user's MBTiles leaves its rows as they are.
    auto rows = run_capture("/usr/bin/sqlite3", {given.string(), "SELECT count(*) FROM metadata"}, {});
    ASSERT_TRUE(rows) << rows.error();
    // The nine rows include the "center" row inserted above. A row that the conversion added to or
    // removed from the user's file would change the count; the newline comes from the sqlite3
    // tool.
    EXPECT_EQ(*rows, "9\n");
}

TEST_F(RealEnginesWithPmtiles, CorruptMbtilesFailsAndKeepsThePreviousOutput) {
    const fs::path output = out.path() / "corrupt.pmtiles";
    write_file(output, "yesterday's output");
    Conversion conv = convert(app, request(shared_data("mbtiles/corrupt.mbtiles"), "mbtiles",
                                           "pmtiles", out.path()));
    ASSERT_FALSE(conv.result);
    EXPECT_EQ(conv.result.error(), "couldn't read the metadata of \u201C" +
                                       shared_data("mbtiles/corrupt.mbtiles").string() +
                                       "\u201D: database disk image is malformed");
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"corrupt.pmtiles"});
    EXPECT_EQ(read_file(output), "yesterday's output");
}

// Each run's work folder has a random name: it reads "W" in the arguments.
std::vector<EngineRun> runs_in_work_folder(const RecordingResources& engines) {
    // Replaces one whole path component, so /out/x.__tmp.a1B2c3/byte.__tmp.tif becomes
    // /out/W/byte.__tmp.tif. The lookahead asks for a slash or the end right after the six
    // characters, which leaves names such as byte.__tmp.pmtiles alone. Excluding "=" keeps the
    // option name in --tmpdir=W when the path is relative.
    static const std::regex work(R"([^/=]*\.__tmp\.[A-Za-z0-9]{6}(?=/|$))");
    std::vector<EngineRun> runs = engines.runs();
    for (EngineRun& run : runs) {
        for (std::string& arg : run.args) arg = std::regex_replace(arg, work, "W");
    }
    return runs;
}

// What each chain starts, observed through wrappers around the real engines.
class RecordedChains : public RealEnginesWithPmtiles {
protected:
    void SetUp() override {
        RealEnginesWithPmtiles::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The tests expect pmtiles to see these variables as unset and the GDAL tools to get the
        // bundled folders. Values from the shell that starts the tests would blur that.
        // LD_LIBRARY_PATH is left in place and compared with its inherited value instead.
        for (const char* var : {"PROJ_DATA", "PROJ_LIB", "GDAL_DATA"}) unsetenv(var);
    }
};

TEST_F(RecordedChains, EachChainRunsItsEnginesWithTheirArguments) {
    const RecordingResources engines;
    const std::string o = out.path().string() + "/W/";
    const std::string parts = o + "parts/";
    const std::vector<std::string> cog_options{"-co", "COMPRESS=DEFLATE", "-co",
                                               "OVERVIEW_RESAMPLING=AVERAGE", "-co",
                                               "NUM_THREADS=ALL_CPUS"};
    auto with_cog = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), cog_options.begin(), cog_options.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::string byte = shared_data("geotiff/byte.tif").string();
    const std::string mbtiles = shared_data("mbtiles/byte.mbtiles").string();
    const std::string usa = shared_data("tpkx/Usa_lod5.tpkx").string();
    struct Case {
        ConvertRequest req;
        std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    };
    const Case cases[] = {
        // byte.tif fits in one tile: one part, and one overview level as
        // gdaladdo would add. "*" is any number of the tile grid.
        {request(byte, "geotiff", "pmtiles", out.path()),
         {{"gdalwarp", {"-of", "VRT", "-t_srs", "EPSG:3857", "-r", "bilinear", "-dstalpha",
                        "-overwrite", byte, parts + "plan.vrt"}},
          {"gdalinfo", {"-json", parts + "plan.vrt"}},
          {"gdalwarp", {"-of", "VRT", "-t_srs", "EPSG:3857", "-r", "bilinear", "-dstalpha", "-te",
                        "*", "*", "*", "*", "-ts", "256", "256", "-co", "BLOCKXSIZE=256", "-co",
                        "BLOCKYSIZE=256", "-overwrite", byte, parts + "top.vrt"}},
          {"gdal_translate", {"-of", "MBTiles", "-co", "TILE_FORMAT=WEBP", "-co",
                              "RESAMPLING=NEAREST", "-co", "BLOCKSIZE=256", "-co", "NAME=byte",
                              "-co", "DESCRIPTION=byte", "-srcwin", "0", "0", "256", "256",
                              parts + "top.vrt",
                              parts + "z11_000.mbtiles"}},
          // An overview level averages the pixels with data under each of its own.
          {"gdal_translate", {"-of", "MBTiles", "-co", "TILE_FORMAT=WEBP", "-co",
                              "RESAMPLING=NEAREST", "-co", "BLOCKSIZE=256", "-co", "NAME=byte",
                              "-co", "DESCRIPTION=byte", "-r", "average",
                              "-srcwin", "*", "*", "512",
                              "512", "-outsize", "256", "256", "-a_ullr", "*", "*", "*", "*",
                              parts + "top_tiles.vrt", parts + "z10_000.mbtiles"}}}},
        {request(byte, "geotiff", "cog", out.path()),
         {{"gdal_translate", with_cog({"-of", "COG"}, {byte, o + "output.tif"})}}},
        // byte.tif has no nodata: its corners outside the image get an alpha
        // band. The warp writes a plain GeoTIFF in the work folder, the COG
        // driver the output from it.
        {request(byte, "cog", "cog", out.path(), true),
         {{"gdalinfo", {"-json", byte}},
          {"gdalwarp", {"-t_srs", "EPSG:3857", "-r", "bilinear", "-multi", "-wo",
                        "NUM_THREADS=ALL_CPUS", "-wm", "1024", "-dstalpha", "-of", "GTiff", "-co",
                        "TILED=YES", "-overwrite", byte, o + "raster.tif"}},
          {"gdal_translate", with_cog({"-of", "COG"}, {o + "raster.tif", o + "output.tif"})}}},
        {request(mbtiles, "mbtiles", "cog", out.path()),
         {{"gdal_translate", with_cog({"-of", "COG"}, {mbtiles, o + "output.tif"})}}},
        // Packing PMTiles is our own work: neither a repack nor a .tpkx
        // (read in-process) starts an engine.
        {request(mbtiles, "mbtiles", "pmtiles", out.path()), {}},
        {request(usa, "tpkx", "pmtiles", out.path()), {}},
    };
    const std::string gdal = engines.root().string() + "/binaries/gdal";
    const char* inherited = std::getenv("LD_LIBRARY_PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.req.kind + " -> " + c.req.outputFormat);
        engines.clear();
        Conversion conv = convert(engines.app(), c.req);
        ASSERT_TRUE(conv.result) << conv.result.error();
        const std::vector<EngineRun> runs = runs_in_work_folder(engines);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].engine, c.runs[i].first);
            std::vector<std::string> args = runs[i].args;
            for (std::size_t a = 0; a < args.size() && a < c.runs[i].second.size(); ++a) {
                if (c.runs[i].second[a] == "*") args[a] = "*";
            }
            EXPECT_EQ(args, c.runs[i].second);
            if (runs[i].engine == "pmtiles") {
                EXPECT_EQ(runs[i].env.at("PROJ_DATA"), "<unset>");
                EXPECT_EQ(runs[i].env.at("PROJ_LIB"), "<unset>");
                EXPECT_EQ(runs[i].env.at("GDAL_DATA"), "<unset>");
                EXPECT_EQ(runs[i].env.at("LD_LIBRARY_PATH"), inherited ? inherited : "<unset>");
            } else {
                EXPECT_EQ(runs[i].env.at("PROJ_DATA"), gdal + "/share/proj");
                EXPECT_EQ(runs[i].env.at("PROJ_LIB"), gdal + "/share/proj");
                EXPECT_EQ(runs[i].env.at("GDAL_DATA"), gdal + "/share/gdal");
                EXPECT_TRUE(runs[i].env.at("LD_LIBRARY_PATH").starts_with(gdal + "/lib"));
            }
        }
    }
}

TEST_F(RecordedChains, UnsupportedCombinationsStartNothing) {
    const RecordingResources engines;
    // "COG" is here because format names are matched with their case: "cog" is a supported output
    // for this kind.
    for (const char* format : {"webp", "COG", ""}) {
        Conversion conv = convert(engines.app(), request(shared_data("geotiff/byte.tif"),
                                                         "geotiff", format, out.path()));
        ASSERT_FALSE(conv.result);
        EXPECT_EQ(conv.result.error(), std::string("unsupported conversion: geotiff -> ") + format);
        // The combination is refused before a stage is announced, so the page sees only the error.
        EXPECT_TRUE(conv.events.empty());
    }
    EXPECT_TRUE(engines.runs().empty());
    EXPECT_TRUE(folder_entries(out.path()).empty());
}

// The chain follows the kind, so the kind must be the one the path shows:
// a picture sent as a GeoTIFF is not made into a COG.
TEST_F(RecordedChains, KindsThePathDoesNotShowStartNothing) {
    const RecordingResources engines;
    fs::create_directories(out.path() / "in" / "site");
    write_file(out.path() / "in" / "photo.png", "\x89PNG");
    const std::string in = (out.path() / "in").string();
    const struct {
        std::string input, kind, format, error;
    } cases[] = {
        {in + "/photo.png", "geotiff", "cog", kUnsupportedType},
        {in + "/photo.png", "cog", "pmtiles", kUnsupportedType},
        {shared_data("las/autzen-utm.las").string(), "geotiff", "cog",
         "\u201Cautzen-utm.las\u201D is read as las, not as geotiff."},
        {shared_data("geotiff/byte.tif").string(), "mbtiles", "pmtiles",
         "\u201Cbyte.tif\u201D is read as geotiff, not as mbtiles."},
        {in + "/site", "las", "3tz", "\u201Csite\u201D is read as tileset, not as las."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " as " + c.kind);
        Conversion conv = convert(engines.app(), {"j", c.input, c.kind, c.format, out.path().string(), false});
        ASSERT_FALSE(conv.result);
        EXPECT_EQ(conv.result.error(), c.error);
        EXPECT_TRUE(conv.events.empty());
    }
    EXPECT_TRUE(engines.runs().empty());
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"in"});
}

// Paths that begin with "-" reach the engines as paths, not options.
TEST_F(RecordedChains, PathsStartingWithADashAreNotTakenForOptions) {
    const RecordingResources engines;
    fs::copy_file(shared_data("geotiff/byte.tif"), out.path() / "-x.tif");
    fs::copy_file(shared_data("mbtiles/byte.mbtiles"), out.path() / "-m.mbtiles");
    const fs::path previous = fs::current_path();
    fs::current_path(out.path());
    struct Restore {
        fs::path dir;
        ~Restore() { fs::current_path(dir); }
    } restore{previous};

    Conversion cog = convert(engines.app(), request("-x.tif", "geotiff", "cog", ""));
    ASSERT_TRUE(cog.result) << cog.result.error();
    EXPECT_EQ(cog.result->outputPath, "-x_cog.tif");
    Conversion pm = convert(engines.app(), request("-m.mbtiles", "mbtiles", "pmtiles", ""));
    ASSERT_TRUE(pm.result) << pm.result.error();

    const std::vector<EngineRun> runs = runs_in_work_folder(engines);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(std::vector(runs[0].args.end() - 2, runs[0].args.end()),
              (std::vector<std::string>{"./-x.tif", "./W/output.tif"}));
    EXPECT_EQ(gdalinfo_json(out.path() / "-x_cog.tif")["metadata"]["IMAGE_STRUCTURE"]["LAYOUT"], "COG");
    expect_readable_pmtiles(out.path() / "-m.pmtiles", "PNG");
}

// A failure in the third stage, after the temporary files were written: the
// conversion is cancelled as the packing starts.
TEST_F(RecordedChains, FailureInTheLastStageLeavesOnlyThePreviousOutput) {
    const RecordingResources engines;
    const fs::path output = out.path() / "Usa_lod5.pmtiles";
    write_file(output, "yesterday's output");
    const ConvertRequest req = request(shared_data("tpkx/Usa_lod5.tpkx"), "tpkx", "pmtiles", out.path());
    ProgressRecorder sink;
    ConvertState state;
    sink.on_event([&](const ProgressPayload& e) {
        if (e.stage == "Packing PMTiles") cancel_file(state, req.id);
    });
    auto result = convert_file(engines.app(), sink, state, req);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_TRUE(engines.runs().empty());
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"Usa_lod5.pmtiles"});
    EXPECT_EQ(read_file(output), "yesterday's output");
}

// A raster large enough that its engines run for a while.
class LargeRaster : public RecordedChains {
protected:
    // The raster is made once for the whole suite and shared, so tests must only read it. Without
    // GDAL source_ stays null; large() is then not reached, because SetUp has already skipped or
    // failed each test.
    static void SetUpTestSuite() {
        if (!have_gdal()) return;
        source_ = std::make_unique<TempDir>();
        testing::make_large_raster(source_->path() / "large.tif", 2000);
    }
    // Deletes the folder when the suite ends and not only when static objects are destroyed at
    // exit.
    static void TearDownTestSuite() { source_.reset(); }
    static fs::path large() { return source_->path() / "large.tif"; }

    static inline std::unique_ptr<TempDir> source_;
};

TEST_F(LargeRaster, CancelDuringAStageStopsTheChainAndARerunWithTheSameIdWorks) {
    const RecordingResources engines;
    const fs::path output = out.path() / "large.pmtiles";
    write_file(output, "yesterday's output");
    const ConvertRequest req = request(large(), "geotiff", "pmtiles", out.path());

    ProgressRecorder sink;
    ConvertState state;
    int seen = 0;
    // The second event of the stage comes from the engine's own output: it runs.
    sink.on_event([&](const ProgressPayload& e) {
        if (e.stage == "Rendering tile pyramid" && ++seen == 2) cancel_file(state, req.id);
    });
    auto result = convert_file(engines.app(), sink, state, req);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    // The two virtual rasters and the grid's reading, then the parts that
    // had started: nothing after them.
    const std::vector<EngineRun> runs = engines.runs();
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0].engine, "gdalwarp");
    EXPECT_EQ(runs[1].engine, "gdalinfo");
    EXPECT_EQ(runs[2].engine, "gdalwarp");
    for (std::size_t i = 3; i < runs.size(); ++i) EXPECT_EQ(runs[i].engine, "gdal_translate");
    EXPECT_EQ(stage_sequence(sink.progress()).back(), "Rendering tile pyramid");
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"large.pmtiles"});
    EXPECT_EQ(read_file(output), "yesterday's output");

    // The same job queued again with the same state, here with a small input
    // of the same stem: it runs to the end and replaces the output.
    sink.on_event({});
    const fs::path other = out.path() / "other";
    fs::create_directory(other);
    fs::copy_file(shared_data("geotiff/byte.tif"), other / "large.tif");
    ConvertRequest small = req;
    small.inputPath = (other / "large.tif").string();
    auto again = convert_file(engines.app(), sink, state, small);
    ASSERT_TRUE(again) << again.error();
    expect_readable_pmtiles(output, "WEBP");

    // A cancellation that comes after the end stays recorded: the next run
    // of the same job ends at once, leaving the output as it was, and clears
    // it (the window clears it before a new run, see convert_file_command).
    const auto before = read_file(output);
    cancel_file(state, req.id);
    auto third = convert_file(engines.app(), sink, state, small);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), "cancelled");
    EXPECT_FALSE(state.is_cancelled(req.id));
    EXPECT_EQ(read_file(output), before);
    EXPECT_EQ(folder_entries(out.path()), (std::vector<std::string>{"large.pmtiles", "other"}));
}

TEST_F(LargeRaster, CancelAsTheStageStartsEndsItAndIsCleared) {
    const RecordingResources engines;
    // With reprojection the COG chain announces a single stage, so the cancellation can't be
    // picked up at the start of a later one.
    const ConvertRequest req = request(large(), "geotiff", "cog", out.path(), true);
    ProgressRecorder sink;
    ConvertState state;
    // Cancelled as the only stage is announced, before its engine starts.
    sink.on_event([&](const ProgressPayload&) { cancel_file(state, req.id); });
    auto result = convert_file(engines.app(), sink, state, req);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_TRUE(folder_entries(out.path()).empty());
    // The run that was stopped takes its own mark out of the state before it returns.
    EXPECT_FALSE(state.is_cancelled(req.id));
}

// The rows whose work is done in-process fail with one sentence (the .tpk and
// tileset rows because their input is missing, the point-cloud row for its
// missing engine) and keep the output folder clean.
TEST(InProcessChains, FailWithOneSentenceAndLeaveThePreviousOutput) {
    TempDir out;
    // This folder does not exist, so no engine can be found in it. The test therefore needs
    // neither GDAL nor pmtiles and has no skip.
    const AppHandle no_engines(out.path() / "no-resources");
    struct Case {
        std::string input, kind, output, message;
    };
    // The 3tz row writes site_repack.3tz, so a repack into the input's own folder does not hit the
    // input. The laz row reports the missing engine, which means the engine is looked up before
    // the input is opened.
    const Case cases[] = {
        {"/in/states.tpk", "tpk", "states.pmtiles",
         "can't open /in/states.tpk: No such file or directory"},
        {"/in/site", "tileset", "site.3tz", "Not a 3D Tiles tileset."},
        {"/in/site.3tz", "3tz", "site_repack.3tz",
         "Couldn't open /in/site.3tz: No such file or directory"},
        {"/in/cloud.laz", "laz", "cloud.3tz", "engine not found: " + path_text(py3d_python(no_engines))},
    };
    // A folder named like the work folder of earlier versions may be the
    // user's: it is left alone (leftovers of our own are in work folders).
    std::filesystem::create_directories(out.path() / "cloud.3tz.__tmp3dtiles" / "tiles");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string format = c.kind == "tpk" ? "pmtiles" : "3tz";
        // Placed again for each case under that case's output name, so the check after the run
        // sees whether the failure touched it.
        testing::write_file(out.path() / c.output, "yesterday's output");
        testing::ProgressRecorder sink;
        ConvertState state;
        auto result = convert_file(no_engines, sink, state,
                                   {"j", c.input, c.kind, format, out.path().string(), false});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.message);
        EXPECT_EQ(testing::read_file(out.path() / c.output), "yesterday's output");
        // Removed so that the last listing shows only what the conversions themselves left behind.
        std::filesystem::remove(out.path() / c.output);
    }
    EXPECT_EQ(testing::folder_entries(out.path()),
              std::vector<std::string>{"cloud.3tz.__tmp3dtiles"});
    // The listing above names only the top level, so the folder inside is checked on its own:
    // emptying the user's folder would fail here.
    EXPECT_TRUE(std::filesystem::is_directory(out.path() / "cloud.3tz.__tmp3dtiles" / "tiles"));
}

}  // namespace
}  // namespace orvane
