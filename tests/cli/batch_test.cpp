// orvane-tiles convert with file arguments: inputs inspected first, kinds
// from there, several inputs in one run, the three ways of showing it.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>

#include "cli_support.hpp"
#include "convert/large_raster.hpp"
#include "support/crs_stripped.hpp"
#include "support/pmtiles_reader.hpp"

namespace orvane::cli_test {
namespace {


class Batch : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        if (IsSkipped() || HasFailure()) return;
        // A COG to hand in as an input that is ready as it is.
        const ToolRun made = tool({"convert", shared_data("geotiff/byte.tif").string(), "--out",
                                   inputs.path().string()});
        ASSERT_EQ(made.status, 0) << joined(made.lines) << made.err;
        cog = inputs.path() / "byte_cog.tif";
    }
    // Options refused before any work: exit 2, the sentence on standard error.
    using Refusal = std::pair<std::vector<std::string>, std::string>;
    template <std::size_t N>
    void expect_usage_errors(const Refusal (&refused)[N]) {
        for (const auto& [options, message] : refused) {
            SCOPED_TRACE(message);
            std::vector<std::string> args{"convert", shared_data("geotiff/byte.tif").string()};
            args.insert(args.end(), options.begin(), options.end());
            const ToolRun bad = tool(args);
            EXPECT_EQ(bad.status, 2);
            EXPECT_NE(bad.err.find(message), std::string::npos) << bad.err;
        }
    }
    TempDir inputs;
    fs::path cog;
};

TEST_F(Batch, MixedInputsAreConvertedReadyOrReportedAndAnyFailureGivesStatus1) {
    const ToolRun r = tool({"convert", shared_data("geotiff/byte.tif").string(), cog.string(),
                            shared_data("mbtiles/byte.mbtiles").string(),
                            shared_data("tpkx/Usa_lod5.tpkx").string(),
                            shared_data("geotiff/byte_nogeoref.tif").string(),
                            (inputs.path() / "absent.tif").string(), "--out", out.path().string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(entries(out.path()),
              (std::vector<std::string>{"Usa_lod5.pmtiles", "byte.pmtiles", "byte_cog.tif"}));
    // Failures on standard error, naming the input as given; the rest on standard output.
    const std::string nogeoref = shared_data("geotiff/byte_nogeoref.tif").string();
    const std::string absent = (inputs.path() / "absent.tif").string();
    EXPECT_TRUE(r.err.starts_with("orvane-tiles: " + nogeoref + ": \u201cbyte_nogeoref.tif\u201d isn't "
                                  "georeferenced"))
        << r.err;
    EXPECT_NE(r.err.find("\norvane-tiles: " + absent + ": \u201cabsent.tif\u201d does not exist.\n"),
              std::string::npos)
        << r.err;
    const std::string text = joined(r.lines);
    EXPECT_EQ(text.find("failed"), text.rfind("failed")) << "only the count says failed: " << text;
    EXPECT_TRUE(has_line(r.lines, "byte.tif: Writing Cloud-Optimized GeoTIFF")) << text;
    EXPECT_TRUE(has_line(r.lines, "byte.mbtiles: Repacking to PMTiles")) << text;
    EXPECT_TRUE(has_line(r.lines, "byte_cog.tif: ready: \u201cbyte_cog.tif\u201d is already a "
                                  "Cloud-Optimized GeoTIFF; pass --to to convert it anyway."))
        << text;
    const std::regex done("byte\\.mbtiles: done \u2192 " + out.path().string() +
                          "/byte\\.pmtiles \\([0-9.]+ (B|KB) in [0-9.]+ s\\)");
    EXPECT_TRUE(std::ranges::any_of(r.lines, [&](const auto& l) { return std::regex_match(l, done); }))
        << text;
    EXPECT_EQ(r.lines.back(), "3 converted, 1 ready, 2 failed");
    // One line per stage change, not per progress event.
    for (std::size_t i = 1; i < r.lines.size(); ++i) EXPECT_NE(r.lines[i], r.lines[i - 1]);
}

// A package with tiles that are no images: its line says how many were left out.
TEST_F(Batch, TilesLeftOutAreNamedOnTheDoneLine) {
    const ToolRun r = tool({"convert", shared_data("tpkx/Usa.tpkx").string(), "--out", out.path().string()});
    ASSERT_EQ(r.status, 0) << joined(r.lines) << r.err;
    const std::regex done("Usa\\.tpkx: done \u2192 " + out.path().string() +
                          "/Usa\\.pmtiles \\([0-9.]+ (B|KB) in [0-9.]+ s\\)\\. 2 damaged tiles were left out\\.");
    EXPECT_TRUE(std::ranges::any_of(r.lines, [&](const auto& l) { return std::regex_match(l, done); }))
        << joined(r.lines);
}

TEST_F(Batch, ToChoosesTheFormatAndAnInputThatDoesNotOfferItFails) {
    const ToolRun r = tool({"convert", "--to", "pmtiles", cog.string(),
                            shared_data("tpkx/Usa_lod5.tpkx").string(), "--out", out.path().string()});
    EXPECT_EQ(r.status, 0) << joined(r.lines) << r.err;
    EXPECT_EQ(entries(out.path()), (std::vector<std::string>{"Usa_lod5.pmtiles", "byte_cog.pmtiles"}));

    const ToolRun wrong = tool({"convert", "--to=cog", shared_data("mbtiles/byte.mbtiles").string(),
                                "--out", out.path().string()});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "orvane-tiles: " + shared_data("mbtiles/byte.mbtiles").string() +
                             ": \u201cbyte.mbtiles\u201d cannot be converted to COG; it converts to PMTiles.\n");

    // A tile package to MBTiles; an MBTiles is not repacked into another.
    const ToolRun mbtiles = tool({"convert", "--to", "mbtiles", shared_data("tpkx/Usa_lod5.tpkx").string(),
                                  shared_data("mbtiles/byte.mbtiles").string(), "--out", out.path().string()});
    EXPECT_EQ(mbtiles.status, 1);
    EXPECT_EQ(mbtiles.err, "orvane-tiles: " + shared_data("mbtiles/byte.mbtiles").string() +
                               ": \u201cbyte.mbtiles\u201d cannot be converted to MBTiles; it converts to PMTiles.\n");
    EXPECT_TRUE(fs::is_regular_file(out.path() / "Usa_lod5.mbtiles"));

    // Two inputs that would write one output: the second is not converted.
    const ToolRun clash = tool({"convert", "--to", "pmtiles", shared_data("geotiff/byte.tif").string(),
                                shared_data("mbtiles/byte.mbtiles").string(), "--out",
                                out.path().string()});
    EXPECT_EQ(clash.status, 1);
    EXPECT_EQ(clash.err, "orvane-tiles: " + shared_data("mbtiles/byte.mbtiles").string() +
                             ": \u201cbyte.mbtiles\u201d would write " + (out.path() / "byte.pmtiles").string() +
                             ", which \u201cbyte.tif\u201d writes in this run; convert it with another --out.\n");
}

TEST_F(Batch, ZoomRangeShapesPmtilesAndCrsReinspectsInputsWithoutOne) {
    const ToolRun r = tool({"convert", "--to", "pmtiles", shared_data("geotiff/RGB.byte.tif").string(),
                            "--min-zoom", "7", "--max-zoom=7", "--out", out.path().string()});
    ASSERT_EQ(r.status, 0) << joined(r.lines) << r.err;
    const orvane::testing::PmtilesArchive archive =
        orvane::testing::read_pmtiles(out.path() / "RGB.byte.pmtiles");
    EXPECT_EQ(archive.min_zoom, 7);
    EXPECT_EQ(archive.max_zoom, 7);
    for (const auto& [id, data] : archive.tiles) EXPECT_EQ(id.z, 7);

    // Given a coordinate system, a raster without a geotransform is still not on the map.
    const ToolRun placed = tool({"convert", shared_data("geotiff/byte_nogeoref.tif").string(), "--crs",
                                 "26711", "--out", out.path().string()});
    EXPECT_EQ(placed.status, 1);
    EXPECT_NE(placed.err.find("isn't georeferenced"), std::string::npos) << placed.err;

    // A raster placed on the ground but without its coordinate system is
    // converted once given one, and its COG carries it.
    const fs::path bare = inputs.path() / "bare.tif";
    orvane::testing::write_without_crs(orvane::AppHandle{fs::path(ORVANE_RESOURCES)},
                                       shared_data("geotiff/RGB.byte.tif"), bare, inputs.path());
    const ToolRun assigned = tool({"convert", bare.string(), "--crs", "EPSG:32618", "--out", out.path().string()});
    ASSERT_EQ(assigned.status, 0) << joined(assigned.lines) << assigned.err;
    const ToolRun described = tool({"inspect", "--json", (out.path() / "bare_cog.tif").string()});
    ASSERT_EQ(described.status, 0) << described.err;
    ASSERT_EQ(described.lines.size(), 1u);
    EXPECT_EQ(Json::parse(described.lines[0]).at("epsg"), 32618);

    // The same raster with its system in a .prj beside it (as ESRI programs
    // write it) is converted without being given one.
    std::ofstream(inputs.path() / "bare.prj")
        << R"(PROJCS["WGS_1984_UTM_Zone_18N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",)"
           R"(6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],)"
           R"(PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],)"
           R"(PARAMETER["Central_Meridian",-75.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],)"
           R"(UNIT["Meter",1.0]])";
    TempDir beside_out;
    const ToolRun beside = tool({"convert", bare.string(), "--out", beside_out.path().string()});
    ASSERT_EQ(beside.status, 0) << joined(beside.lines) << beside.err;
    const ToolRun beside_described = tool({"inspect", "--json", (beside_out.path() / "bare_cog.tif").string()});
    ASSERT_EQ(beside_described.lines.size(), 1u) << beside_described.err;
    EXPECT_EQ(Json::parse(beside_described.lines[0]).at("epsg"), 32618);

    // Given from another folder with it, the .prj is read for it; a world
    // file there is named, as GDAL reads one only beside its image.
    TempDir apart, apart_out;
    fs::rename(inputs.path() / "bare.prj", apart.path() / "bare.prj");
    std::ofstream(apart.path() / "bare.tfw") << "30\n0\n0\n-30\n0\n0\n";
    const ToolRun given = tool({"convert", bare.string(), (apart.path() / "bare.prj").string(),
                                (apart.path() / "bare.tfw").string(), "--out", apart_out.path().string()});
    ASSERT_EQ(given.status, 0) << joined(given.lines) << given.err;
    EXPECT_NE(given.err.find("\u201cbare.tfw\u201d is not used: keep it beside \u201cbare.tif\u201d, with the same name."),
              std::string::npos)
        << given.err;
    const ToolRun given_described = tool({"inspect", "--json", (apart_out.path() / "bare_cog.tif").string()});
    ASSERT_EQ(given_described.lines.size(), 1u) << given_described.err;
    EXPECT_EQ(Json::parse(given_described.lines[0]).at("epsg"), 32618);

    const ToolRun inspected = tool({"inspect", "--json", bare.string(), (apart.path() / "bare.prj").string()});
    ASSERT_EQ(inspected.lines.size(), 1u) << inspected.err;
    EXPECT_EQ(Json::parse(inspected.lines[0]).at("assignedCrs"), "EPSG:32618");

    // Without its raster, a .prj is no input.
    const ToolRun alone = tool({"convert", (apart.path() / "bare.prj").string(), "--out", apart_out.path().string()});
    EXPECT_EQ(alone.status, 1) << alone.err;

    const Refusal refused[] = {
        {{"--min-zoom", "25"}, "--min-zoom takes a zoom level from 0 to 24, not \"25\""},
        {{"--max-zoom", "-1"}, "--max-zoom takes a zoom level from 0 to 24, not \"-1\""},
        {{"--crs", "+proj=utm"}, "--crs takes an EPSG code such as 2992 or EPSG:2992, not \"+proj=utm\""},
    };
    expect_usage_errors(refused);
}

TEST_F(Batch, TileOptionsShapeRasterPmtiles) {
    const ToolRun r = tool({"convert", "--to", "pmtiles", shared_data("geotiff/RGB.byte.tif").string(),
                            "--tile-format", "jpeg", "--quality", "60", "--tile-size", "512", "--resampling",
                            "cubic", "--out", out.path().string()});
    ASSERT_EQ(r.status, 0) << joined(r.lines) << r.err;
    const orvane::testing::PmtilesArchive archive = orvane::testing::read_pmtiles(out.path() / "RGB.byte.pmtiles");
    EXPECT_EQ(archive.tile_type, 3);
    ASSERT_FALSE(archive.tiles.empty());
    for (const auto& [id, data] : archive.tiles) {
        EXPECT_EQ(data.compare(0, 3, "\xff\xd8\xff"), 0) << id.z << "/" << id.x << "/" << id.y;
    }

    const Refusal refused[] = {
        {{"--tile-format", "gif"}, "--tile-format takes webp, png or jpeg, not \"gif\""},
        {{"--quality", "0"}, "--quality takes a whole number from 1 to 100, not \"0\""},
        {{"--tile-size", "1024"}, "--tile-size takes 256 or 512, not \"1024\""},
        {{"--resampling", "mode"}, "--resampling takes nearest, bilinear, cubic, lanczos or average, not \"mode\""},
        {{"--tile-format", "png", "--quality", "80"}, "--quality applies to WebP and JPEG tiles; PNG tiles are lossless"},
        {{"--lossless", "--tile-format", "jpeg"}, "--lossless applies to WebP tiles only, not --tile-format jpeg"},
        {{"--quality", "90", "--lossless"}, "--quality and --lossless ask for opposite things; pass one of them"},
        {{"--lossless", "--to", "cog"}, "--lossless shapes raster PMTiles outputs only, not --to cog"},
        {{"--tile-size", "512", "--to", "cog"}, "--tile-size shapes raster PMTiles outputs only, not --to cog"},
        {{"--web-aligned", "--to", "pmtiles"}, "--web-aligned applies to COG outputs only, not --to pmtiles"},
    };
    expect_usage_errors(refused);
}

TEST_F(Batch, MergeWritesOneOutputOfAllItsRasterInputs) {
    const std::string a = shared_data("geotiff/byte.tif").string(), b = shared_data("geotiff/utmsmall.tif").string();
    const ToolRun r = tool({"convert", "--merge", "both", "--to", "pmtiles", a, b, "--out", out.path().string()});
    ASSERT_EQ(r.status, 0) << joined(r.lines) << r.err;
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(out.path())) written.push_back(e.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"both.pmtiles"});
    EXPECT_NE(joined(r.lines).find("2 rasters merged into one."), std::string::npos) << joined(r.lines);

    const ToolRun mixed = tool({"convert", "--merge", "m", a, shared_data("mbtiles/byte.mbtiles").string(), "--out",
                                out.path().string()});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("byte.mbtiles can't be merged: only GeoTIFF rasters can be."), std::string::npos)
        << mixed.err;

    const Refusal refused[] = {
        {{"--merge", "m"}, "--merge needs two or more raster inputs"},
        {{"--merge", "a/b", b}, "--merge NAME: the merged output's name \u201Ca/b\u201D holds a slash"},
        {{"--merge", "", b}, "--merge NAME: the merged output needs a name"},
        {{"--merge", "m", b, "--to", "mbtiles"}, "--merge writes one COG or one PMTiles archive, not --to mbtiles"},
    };
    expect_usage_errors(refused);
}

TEST_F(Batch, OutputsGoBesideEachInputWithoutOut) {
    fs::copy_file(shared_data("mbtiles/byte.mbtiles"), inputs.path() / "b.mbtiles");
    const ToolRun r = tool({"convert", (inputs.path() / "b.mbtiles").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(inputs.path() / "b.pmtiles"));
}

TEST_F(Batch, SeveralJobsAtOnceWriteWhatOneJobAtATimeWrites) {
    const char* samples[] = {"byte.tif", "RGB.byte.tif", "utmsmall.tif", "small_world.tif",
                             "float32.tif", "int16.tif", "rgbsmall.tif", "n43.tif"};
    std::vector<std::string> args = {"convert"};
    for (const char* name : samples) args.push_back(shared_data(std::string("geotiff/") + name).string());
    TempDir one, four;
    auto with = [&](const std::string& jobs, const fs::path& dir) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--jobs", jobs, "--out", dir.string()});
        return a;
    };
    const ToolRun serial = tool(with("1", one.path()));
    const ToolRun parallel = tool(with("4", four.path()));
    ASSERT_EQ(serial.status, 0) << joined(serial.lines);
    ASSERT_EQ(parallel.status, 0) << joined(parallel.lines);
    EXPECT_EQ(serial.lines.back(), "8 converted");
    EXPECT_EQ(parallel.lines.back(), "8 converted");
    ASSERT_EQ(entries(one.path()).size(), 8u);
    ASSERT_EQ(entries(one.path()), entries(four.path()));
    for (const std::string& name : entries(one.path())) {
        EXPECT_EQ(read_bytes(one.path() / name), read_bytes(four.path() / name)) << name;
    }
}

TEST_F(Batch, JsonLinesCarryEveryEventAndOneObjectPerInput) {
    const ToolRun r = tool({"convert", "--json", shared_data("geotiff/byte.tif").string(), cog.string(),
                            shared_data("geotiff/byte_nogeoref.tif").string(), "--out",
                            out.path().string()});
    EXPECT_EQ(r.status, 1);
    std::map<std::string, Json> finals;
    for (const std::string& line : r.lines) {
        const Json value = Json::parse(line);
        if (value.contains("stage")) {
            ASSERT_EQ(value.size(), 3u) << line;
            EXPECT_EQ(value.at("id"), "1");
            continue;
        }
        EXPECT_TRUE(finals.emplace(value.at("id").get<std::string>(), value).second) << line;
    }
    ASSERT_EQ(finals.size(), 3u);
    EXPECT_EQ(finals["1"].at("inputPath"), shared_data("geotiff/byte.tif").string());
    EXPECT_EQ(finals["1"].at("status"), "done");
    EXPECT_EQ(finals["1"].at("outputPath"), (out.path() / "byte_cog.tif").string());
    EXPECT_EQ(finals["1"].at("outputBytes"), fs::file_size(out.path() / "byte_cog.tif"));
    EXPECT_EQ(finals["2"].at("status"), "ready");
    EXPECT_EQ(finals["3"].at("status"), "failed");
    EXPECT_EQ(finals["3"].at("inputPath"), shared_data("geotiff/byte_nogeoref.tif").string());
    EXPECT_TRUE(finals["3"].at("error").get<std::string>().find("isn't georeferenced") != std::string::npos);
    EXPECT_FALSE(finals["3"].contains("detail"));  // its sentence is our own: nothing behind it
}

TEST_F(Batch, InspectOfSeveralPathsGivesOneJsonLineEachUnreadableOnesIncluded) {
    std::ofstream(inputs.path() / "broken.tif") << "not a tiff";
    const ToolRun r = tool({"inspect", shared_data("geotiff/byte.tif").string(),
                            (inputs.path() / "broken.tif").string(),
                            shared_data("mbtiles/byte.mbtiles").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(Json::parse(r.lines[0]).at("kind"), "geotiff");
    EXPECT_EQ(Json::parse(r.lines[1]).at("validation").at("code"), "unsupported");
    EXPECT_EQ(Json::parse(r.lines[2]).at("kind"), "mbtiles");
    EXPECT_TRUE(r.err.empty()) << r.err;
}


TEST_F(Batch, OnATerminalBarsRedrawInPlaceAndATableSumsUp) {
    const ToolRun r = run(kPty, {"60", kTool.string(), "convert", "--jobs", "2", "--to", "pmtiles",
                                 shared_data("geotiff/RGB.byte.tif").string(),
                                 shared_data("geotiff/utmsmall.tif").string(),
                                 shared_data("geotiff/byte_nogeoref.tif").string(), "--out",
                                 out.path().string()});
    EXPECT_EQ(r.status, 1);
    const std::string raw = joined(r.lines);
    // Redraws move back over at most the two running bars.
    const std::regex up("\x1b\\[([0-9]+)F");
    std::size_t redraws = 0;
    for (auto it = std::sregex_iterator(raw.begin(), raw.end(), up); it != std::sregex_iterator(); ++it) {
        ++redraws;
        EXPECT_LE(std::stoi((*it)[1]), 2);
    }
    EXPECT_GT(redraws, 0u);
    const std::vector<std::string> screen = screen_lines(raw);
    // Standard error's lines may wrap: they are written between redraws.
    for (const std::string& line : screen) {
        if (!line.starts_with("orvane-tiles: ")) EXPECT_LT(columns_of(line), 60u) << line;
    }
    auto row = [&](const std::string& start) {
        return std::ranges::any_of(screen, [&](const std::string& l) { return l.starts_with(start); });
    };
    EXPECT_TRUE(row("Input ")) << raw;
    EXPECT_TRUE(row("RGB.byte.tif ")) << raw;
    EXPECT_TRUE(row("\u2713 utmsmall.tif: done")) << raw;
    EXPECT_TRUE(row("orvane-tiles: " + shared_data("geotiff/byte_nogeoref.tif").string() +
                    ": \u201cbyte_nogeoref.tif\u201d isn't georeferenced"))
        << raw;
    EXPECT_TRUE(row("byte_nogeoref.tif  -")) << raw;
    EXPECT_EQ(screen.back(), "2 converted, 1 failed");
}

TEST_F(Batch, OnATerminalInspectWritesASummary) {
    const fs::path bare = inputs.path() / "bare.tif";
    orvane::testing::write_without_crs(orvane::AppHandle{fs::path(ORVANE_RESOURCES)},
                                       shared_data("geotiff/byte.tif"), bare, inputs.path());
    const ToolRun r = run(kPty, {"200", kTool.string(), "inspect",
                                 shared_data("geotiff/byte.tif").string(),
                                 shared_data("geotiff/byte_nogeoref.tif").string(), bare.string()});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> screen = screen_lines(joined(r.lines));
    EXPECT_TRUE(has_line(screen, "byte.tif \u2014 GeoTIFF, accepted"));
    EXPECT_TRUE(has_line(screen, "  Coordinate system NAD27 / UTM zone 11N (EPSG:26711)"));
    EXPECT_TRUE(has_line(screen, "  Converts to       COG (default), PMTiles"));
    // No internal codes; the hint names the option that assigns a system.
    EXPECT_TRUE(has_line(screen, "byte_nogeoref.tif \u2014 GeoTIFF, rejected")) << joined(screen);
    EXPECT_TRUE(has_line(screen, "bare.tif \u2014 GeoTIFF, rejected")) << joined(screen);
    EXPECT_TRUE(has_line(screen, "  Why               \u201Cbare.tif\u201D has no coordinate system. Orvane can't "
                                 "place it on the map. Pass --crs EPSG:n with the code of the system it was "
                                 "made in."))
        << joined(screen);
}

class BatchLarge : public Cli {
protected:
    static void SetUpTestSuite() {
        if (!have_engines()) return;
        source_ = std::make_unique<TempDir>();
        for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
            testing::make_large_raster(source_->path() / name, 1500);
        }
    }
    static void TearDownTestSuite() { source_.reset(); }
    static inline std::unique_ptr<TempDir> source_;
};

TEST_F(BatchLarge, SigintCancelsEveryRunningJobAndLeavesNothing) {
    std::set<std::string> started;
    bool sent = false;
    const ToolRun r = tool({"convert", "--jobs", "2", "--to", "pmtiles",
                            (source_->path() / "a.tif").string(), (source_->path() / "b.tif").string(),
                            (source_->path() / "c.tif").string(), "--out", out.path().string()},
                           [&](const std::string& line, pid_t pid) {
                               started.insert(line.substr(0, line.find(':')));
                               if (started.size() == 2 && !sent) sent = ::kill(pid, SIGINT) == 0;
                           });
    ASSERT_TRUE(sent) << joined(r.lines);
    EXPECT_EQ(r.status, 130) << joined(r.lines) << r.err;
    EXPECT_TRUE(has_line(r.lines, "a.tif: cancelled")) << joined(r.lines);
    EXPECT_TRUE(has_line(r.lines, "b.tif: cancelled")) << joined(r.lines);
    EXPECT_TRUE(has_line(r.lines, "c.tif: cancelled")) << joined(r.lines);
    EXPECT_EQ(r.lines.back(), "0 converted, 3 cancelled");
    EXPECT_TRUE(entries(out.path()).empty());
}

}  // namespace
}  // namespace orvane::cli_test
