// orvane-tiles with vector data: the kind comes from inspection, --layer
// chooses layers, --min-zoom/--max-zoom bound the tiles, a Shapefile's
// companions go with it.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <fstream>
#include <set>

#include "cli_support.hpp"

namespace orvane::cli_test {
namespace {

std::string vector_sample(const std::string& name) { return shared_data("vector/" + name).string(); }

TEST(VectorCli, KindInferredLayersChosenAndZoomsBounded) {
    if (!have_engines()) GTEST_SKIP() << "engines are not installed in resources/";
    TempDir out;
    const ToolRun inspected = tool({"inspect", "--json", vector_sample("sample.osm.pbf")});
    ASSERT_EQ(inspected.status, 0) << inspected.err;
    ASSERT_EQ(inspected.lines.size(), 1u);
    const Json card = Json::parse(inspected.lines[0]);
    EXPECT_EQ(card["kind"], "vector");
    EXPECT_EQ(card["layers"].size(), 5u);
    EXPECT_EQ(card["layers"][0]["name"], "points");

    const ToolRun converted = tool({"convert", "-q", vector_sample("sample.osm.pbf"), "--layer", "points", "--layer",
                              "lines", "--min-zoom", "2", "--max-zoom", "9", "-o", out.path().string()});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(entries(out.path()), std::vector<std::string>{"sample.osm.pmtiles"});
    const fs::path decode = fs::path(ORVANE_RESOURCES) / "binaries/gdal/bin/tippecanoe-decode";
    const ToolRun decoded = run(decode, {(out.path() / "sample.osm.pmtiles").string()});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::set<std::string> layers;
    std::set<int> zooms;
    const Json archive = Json::parse(joined(decoded.lines));
    for (const auto& tile : archive["features"]) {
        zooms.insert(tile["properties"]["zoom"].get<int>());
        for (const auto& layer : tile["features"]) layers.insert(layer["properties"]["layer"].get<std::string>());
    }
    EXPECT_EQ(layers, (std::set<std::string>{"lines", "points"}));
    ASSERT_FALSE(zooms.empty());
    EXPECT_EQ(*zooms.begin(), 2);
    EXPECT_EQ(*zooms.rbegin(), 9);

    // A layer the file does not hold fails before any work, in one sentence.
    const ToolRun unknown = tool({"convert", vector_sample("test_gpkg_nulls.gpkg"), "--layer", "roads", "-o",
                                  out.path().string()});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("\u201Ctest_gpkg_nulls.gpkg\u201D has no vector layer \u201Croads\u201D."),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(entries(out.path()), std::vector<std::string>{"sample.osm.pmtiles"});
}

// Data that names no coordinate system is read in the one --crs gives: a CSV
// of projected x/y (read as longitude and latitude otherwise, and so off the
// globe) and a lone point, whose top zoom tippecanoe can't guess.
TEST(VectorCli, CoordinateSystemGivenIsUsedForACsvThatNamesNone) {
    if (!have_engines()) GTEST_SKIP() << "engines are not installed in resources/";
    TempDir in;
    TempDir out;
    const fs::path csv = in.path() / "wells.csv";
    std::ofstream(csv) << "name,x,y\nA,600000,5600000\n";
    const struct {
        std::vector<std::string> crs;
        int status;
        std::string said;  // on standard error; "" when converted
    } cases[] = {
        {{}, 1, "\u201Cwells.csv\u201D names no coordinate system, and its x and y are not longitude and latitude."},
        {{"--crs", "EPSG:32632"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<std::string> args = {"convert", "-q", csv.string(), "-o", out.path().string()};
        args.insert(args.end(), c.crs.begin(), c.crs.end());
        const ToolRun converted = tool(args);
        EXPECT_EQ(converted.status, c.status) << converted.err;
        if (!c.said.empty()) {
            EXPECT_NE(converted.err.find(c.said), std::string::npos) << converted.err;
            EXPECT_TRUE(entries(out.path()).empty());
            continue;
        }
        const fs::path decode = fs::path(ORVANE_RESOURCES) / "binaries/gdal/bin/tippecanoe-decode";
        const ToolRun decoded = run(decode, {(out.path() / "wells.pmtiles").string()});
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        const Json archive = Json::parse(joined(decoded.lines));
        ASSERT_FALSE(archive["features"].empty());
        // 600000 E, 5600000 N in UTM zone 32 is near 10.4° E, 50.5° N (at zoom 0, to a tile unit).
        const Json point = archive["features"][0]["features"][0]["features"][0]["geometry"]["coordinates"];
        EXPECT_NEAR(point[0].get<double>(), 10.4, 0.1);
        EXPECT_NEAR(point[1].get<double>(), 50.5, 0.1);
    }
}

// `convert roads.*`: the Shapefile's companions go with its .shp; one given
// without its .shp is named with the file to convert instead.
TEST(VectorCli, ShapefileGivenWithItsCompanions) {
    if (!have_engines()) GTEST_SKIP() << "engines are not installed in resources/";
    TempDir out;
    std::vector<std::string> shapefile;
    for (const auto& entry : fs::directory_iterator(shared_data("vector/naturalearth_lowres"))) {
        shapefile.push_back(entry.path().string());
    }
    std::ranges::sort(shapefile);
    ASSERT_GE(shapefile.size(), 4u);
    const fs::path lone = out.path() / "lakes.DBF";
    fs::copy_file(shared_data("vector/naturalearth_lowres/naturalearth_lowres.dbf"), lone);

    std::vector<std::string> args = {"inspect", "--json"};
    args.insert(args.end(), shapefile.begin(), shapefile.end());
    const ToolRun inspected = tool(args);
    ASSERT_EQ(inspected.status, 0) << inspected.err;
    ASSERT_EQ(inspected.lines.size(), 1u) << joined(inspected.lines);
    EXPECT_EQ(Json::parse(inspected.lines[0])["kind"], "vector");

    args = {"convert", "-q", "--max-zoom", "1", "-o", out.path().string()};
    args.insert(args.end(), shapefile.begin(), shapefile.end());
    args.push_back(lone.string());
    const ToolRun converted = tool(args);
    EXPECT_EQ(converted.status, 1) << converted.err;
    EXPECT_NE(converted.err.find("\u201Clakes.DBF\u201D is part of a Shapefile: convert \u201Clakes.SHP\u201D instead."),
              std::string::npos)
        << converted.err;
    EXPECT_EQ(converted.err.find("Unsupported"), std::string::npos) << converted.err;
    EXPECT_EQ(entries(out.path()), (std::vector<std::string>{"lakes.DBF", "naturalearth_lowres.pmtiles"}));

    fs::remove(lone);
    fs::remove(out.path() / "naturalearth_lowres.pmtiles");
    args.pop_back();
    const ToolRun alone = tool(args);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(entries(out.path()), std::vector<std::string>{"naturalearth_lowres.pmtiles"});
}

}  // namespace
}  // namespace orvane::cli_test
