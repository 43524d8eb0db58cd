// .tpk packages converted to PMTiles through the in-process reader and the
// real pmtiles tool, checked against an independent reading of the bundles
// (tests/tile_packages/read_tiles.py).

#include <gtest/gtest.h>

#include <atomic>

#include "convert/chains.hpp"
#include "convert/convert_file.hpp"
#include "convert/output_names.hpp"
#include "convert_support.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "support/pmtiles_reader.hpp"
#include "support/tpk_maker.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;
using Json = nlohmann::json;

const fs::path kReader = fs::path(ORVANE_SOURCE_DIR) / "tests/tile_packages/read_tiles.py";

Json read_tiles(const std::vector<std::string>& args) {
    std::vector<std::string> all = {kReader.string()};
    all.insert(all.end(), args.begin(), args.end());
    auto out = run_capture("/usr/bin/python3", all, {});
    if (!out) throw std::runtime_error("read_tiles.py failed: " + out.error());
    return Json::parse(*out);
}

class TpkToPmtiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    }
    AppHandle app{real_resources()};
    TempDir out;
};

// The bounds a header gives, as numbers.
std::vector<double> numbers_of(const std::string& text) {
    std::vector<double> values;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        values.push_back(std::stod(text.substr(at, comma - at)));
        at = comma + 1;
    }
    return values;
}

// Every tile of the package reaches the MBTiles at its TMS row and the
// PMTiles at its XYZ address, byte for byte, at the zoom its level's
// resolution gives; the bounds are the package's own extent.
TEST_F(TpkToPmtiles, RealPackagesKeepEveryTile) {
    struct Case {
        const char* package;
        const char* kind;
        std::string name, minzoom, maxzoom;
        std::vector<double> bounds;  // the package's own extent
        std::string note = "";
    };
    const Case cases[] = {
        {"tpk/states_filled.tpk", "tpk", "states_filled", "0", "4",
         {-125.381161894168, 18.8577153919211, -66.7960315231267, 57.0251311301705}},
        {"tpk/alt_root_name.tpk", "tpk", "alt_root_name", "0", "1", {-97.80, 25.36, -87.48, 30.66}},
        // LevelIDs 0-2 at the resolutions of zooms 2-4.
        {"tpk/nonstandard_zoom_levels.tpk", "tpk", "nonstandard_zoom_levels", "2", "4", {}},
        // Its level 0 and 1 tiles lack the start of their PNG signature.
        {"tpkx/Usa.tpkx", "tpkx", "Usa", "0", "5",
         {-178.19824218748033, 18.937464429663208, -66.972656250009919, 71.413176833965693},
         "2 damaged tiles were left out."},
        {"tpkx/Usa_lod5.tpkx", "tpkx", "Usa_lod5", "5", "5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        const fs::path input = shared_data(c.package);
        const Json expected = read_tiles({c.kind, input.string()});
        ASSERT_FALSE(expected.empty());

        // The MBTiles on its own, as the first stage writes it.
        const fs::path mbtiles = out.path() / (c.name + ".mbtiles");
        auto report = tile_packages::to_mbtiles(input.string(), mbtiles, [](double) {}, [] { return false; });
        ASSERT_TRUE(report) << report.error();
        EXPECT_EQ(report->tiles, expected.size());
        EXPECT_EQ(tile_packages::read_note(*report), c.note);
        const Json written = read_tiles({"mbtiles", mbtiles.string()});
        EXPECT_EQ(written["tiles"], expected);
        EXPECT_EQ(written["metadata"]["name"], c.name);
        EXPECT_EQ(written["metadata"]["format"], "png");
        EXPECT_EQ(written["metadata"]["type"], "overlay");
        EXPECT_EQ(written["metadata"]["version"], "1.2");
        EXPECT_EQ(written["metadata"]["minzoom"], c.minzoom);
        EXPECT_EQ(written["metadata"]["maxzoom"], c.maxzoom);
        const std::vector<double> bounds = numbers_of(written["metadata"]["bounds"]);
        ASSERT_EQ(bounds.size(), 4u);
        for (std::size_t i = 0; i < c.bounds.size(); ++i) EXPECT_NEAR(bounds[i], c.bounds[i], 0.01) << i;

        // The whole chain through convert_file.
        ProgressRecorder sink;
        ConvertState state;
        auto result = convert_file(app, sink, state,
                                   {"job", input.string(), c.kind, "pmtiles", out.path().string(), false});
        ASSERT_TRUE(result) << result.error();
        const fs::path pmtiles_file = out.path() / (c.name + ".pmtiles");
        EXPECT_EQ(result->outputPath, pmtiles_file.string());
        EXPECT_EQ(result->note, c.note);
        const std::string stage = std::string("Reading Esri tiles (.") + c.kind + ")";
        EXPECT_EQ(stage_sequence(sink.progress()),
                  (std::vector<std::string>{stage, "Packing PMTiles", "Done"}));
        EXPECT_EQ(sink.progress().front().fraction, 0.0);

        auto verify = run_capture(pmtiles_bin(app), {"verify", pmtiles_file.string()}, {});
        EXPECT_TRUE(verify) << verify.error();
        std::vector<std::string> args = {"pmtiles", pmtiles_bin(app).string(), pmtiles_file.string()};
        for (const auto& [key, bytes] : expected.items()) args.push_back(key);
        EXPECT_EQ(read_tiles(args), expected);
        // And nothing else: the archive holds exactly those tiles.
        EXPECT_EQ(read_pmtiles(pmtiles_file).tiles.size(), expected.size());
        fs::remove(mbtiles);
        EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{c.name + ".pmtiles"});
        fs::remove(pmtiles_file);
    }
}

// The MBTiles output of its own: the chain reads the package straight into
// the database in the work folder and renames it into place; every tile at
// its TMS row (of a zoom range, only the tiles of its levels, and the
// metadata's zooms are theirs), the package's metadata, and no packing stage.
TEST(TpkToMbtiles, RealPackagesBecomeMbtilesFiles) {
    struct Case {
        const char* package;
        const char* kind;
        std::string name, minzoom, maxzoom;
        std::string note = "";
        std::optional<int> min_zoom = std::nullopt, max_zoom = std::nullopt;  // asked for
    };
    const Case cases[] = {
        {"tpk/states_filled.tpk", "tpk", "states_filled", "0", "4"},
        {"tpkx/Usa.tpkx", "tpkx", "Usa", "0", "5", "2 damaged tiles were left out."},
        {"tpk/states_filled.tpk", "tpk", "states_filled", "2", "3", "", 2, 3},
        // Above its highest level: the range keeps levels 4 and 5.
        {"tpkx/Usa.tpkx", "tpkx", "Usa", "4", "5", "2 damaged tiles were left out.", 4, 9},
    };
    AppHandle app{real_resources()};
    TempDir out;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " " + c.minzoom + "-" + c.maxzoom);
        const fs::path input = shared_data(c.package);
        const Json every = read_tiles({c.kind, input.string()});
        Json expected = Json::object();
        for (const auto& [key, bytes] : every.items()) {
            const int z = std::stoi(key.substr(0, key.find('/')));
            if (z >= std::stoi(c.minzoom) && z <= std::stoi(c.maxzoom)) expected[key] = bytes;
        }
        ASSERT_FALSE(expected.empty());

        ProgressRecorder sink;
        ConvertState state;
        ConvertRequest request{"job", input.string(), c.kind, "mbtiles", out.path().string(), false};
        request.minZoom = c.min_zoom;
        request.maxZoom = c.max_zoom;
        auto result = convert_file(app, sink, state, request);
        ASSERT_TRUE(result) << result.error();
        const fs::path mbtiles = out.path() / (c.name + ".mbtiles");
        EXPECT_EQ(result->outputPath, mbtiles.string());
        EXPECT_EQ(result->note, c.note);
        const std::string stage = std::string("Reading Esri tiles (.") + c.kind + ")";
        EXPECT_EQ(stage_sequence(sink.progress()), (std::vector<std::string>{stage, "Done"}));
        for (const ProgressPayload& e : sink.progress()) EXPECT_LE(e.fraction, 1.0) << e.stage;

        const Json written = read_tiles({"mbtiles", mbtiles.string()});
        EXPECT_EQ(written["tiles"], expected);
        EXPECT_EQ(written["metadata"]["name"], c.name);
        EXPECT_EQ(written["metadata"]["format"], "png");
        EXPECT_EQ(written["metadata"]["minzoom"], c.minzoom);
        EXPECT_EQ(written["metadata"]["maxzoom"], c.maxzoom);
        EXPECT_EQ(numbers_of(written["metadata"]["bounds"]).size(), 4u);
        EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{c.name + ".mbtiles"});
        fs::remove(mbtiles);
    }
}

// A range that holds none of the package's levels is refused, and nothing
// is left in the output folder.
TEST(TpkToMbtiles, ARangeOutsideThePackageIsRefused) {
    AppHandle app{real_resources()};
    TempDir out;
    ProgressRecorder sink;
    ConvertState state;
    ConvertRequest request{"job", shared_data("tpkx/Usa_lod5.tpkx").string(), "tpkx", "mbtiles",
                           out.path().string(), false};
    request.minZoom = 0;
    request.maxZoom = 3;
    auto result = convert_file(app, sink, state, request);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("the zoom range z0\u2013z3 holds none of the input's levels: z5"),
              std::string::npos)
        << result.error();
    EXPECT_TRUE(folder_entries(out.path()).empty());
}

// MBTiles comes out of tile packages only: an MBTiles input is not copied
// into another, and other kinds have no such chain.
TEST(TpkToMbtiles, OnlyTilePackagesBecomeMbtiles) {
    const std::pair<const char*, bool> kinds[] = {{"tpk", true}, {"tpkx", true}, {"mbtiles", false},
                                                  {"geotiff", false}, {"vector", false}};
    for (const auto& [kind, offered] : kinds) {
        ConvertRequest request{"job", "/data/in", kind, "mbtiles", "/data/out", false};
        EXPECT_EQ(choose_chain(request).has_value(), offered) << kind;
    }
}

// Four bundles report 0, 0.175, 0.35, 0.525 and 0.7; a cancellation asked for
// during the second bundle ends the conversion before the third is read, and
// leaves nothing in the output folder.
TEST_F(TpkToPmtiles, ProgressPerBundleAndCancellationBetweenBundles) {
    TempDir in;
    TpkMaker maker;
    maker.conf({.lods = {{"0", "156543.03392804097"}, {"1", "78271.51696402048"},
                         {"2", "39135.75848201024"}, {"3", "19567.87924100512"}}});
    for (unsigned level = 0; level < 4; ++level) {
        maker.bundle(bundle_name(level, 0, 0), {{0, kPngSignature + "tile"}});
    }
    maker.write(in.path() / "four.tpk");
    const ConvertRequest request{"job", (in.path() / "four.tpk").string(), "tpk", "pmtiles",
                                 out.path().string(), false};

    ProgressRecorder sink;
    ConvertState state;
    ASSERT_TRUE(convert_file(app, sink, state, request));
    std::vector<double> reading;
    for (const ProgressPayload& e : sink.progress()) {
        if (e.stage == "Reading Esri tiles (.tpk)") reading.push_back(e.fraction);
    }
    EXPECT_EQ(reading, (std::vector<double>{0.0, 0.175, 0.35, 0.75 * 0.7, 0.7}));
    fs::remove(out.path() / "four.pmtiles");

    ProgressRecorder cancelling;
    std::atomic<int> reports = 0;
    cancelling.on_event([&](const ProgressPayload& e) {
        if (e.stage == "Reading Esri tiles (.tpk)" && ++reports == 3) cancel_file(state, "job");
    });
    auto cancelled = convert_file(app, cancelling, state, request);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "cancelled");
    EXPECT_EQ(reports, 3);  // 0, then after bundles 1 and 2
    EXPECT_TRUE(folder_entries(out.path()).empty());
}

}  // namespace
}  // namespace orvane
