// orvane-tiles with vector data: the kind comes from inspection, --layer
// chooses layers, --min-zoom/--max-zoom bound the tiles.

#include <nlohmann/json.hpp>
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

}  // namespace
}  // namespace orvane::cli_test
