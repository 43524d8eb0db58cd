// How the tile-package and tileset readers' answers become job-card results.
#include <gtest/gtest.h>

#include "inspect/tileset_inspect.hpp"
#include "inspect/tpk_inspect.hpp"

namespace orvane {
namespace {

TEST(TpkResult, AcceptedCarriesItsLevelsRejectedCarriesNone) {
    const InspectResult accepted = tpk_result(TpkLevels{0, 19}, 800);
    EXPECT_EQ(accepted.kind, "tpk");
    EXPECT_EQ(accepted.validation, ok());
    EXPECT_EQ(accepted.minZoomFloor, 0u);
    EXPECT_EQ(accepted.nativeMaxZoom, 19u);
    EXPECT_EQ(accepted.epsg, 3857u);
    EXPECT_EQ(accepted.crsName, "Web Mercator");
    EXPECT_EQ(accepted.outputs, (std::vector<std::string>{"pmtiles", "mbtiles"}));
    EXPECT_EQ(accepted.sizeBytes, 800u);

    const InspectResult rejected =
        tpk_result(std::unexpected("no conf.xml found inside this .tpk."), 800);
    EXPECT_EQ(rejected.kind, "tpk");
    EXPECT_EQ(rejected.validation, invalid("unsupported", "no conf.xml found inside this .tpk."));
    EXPECT_EQ(rejected.minZoomFloor, 0u);
    EXPECT_EQ(rejected.nativeMaxZoom, std::nullopt);
    EXPECT_EQ(rejected.epsg, std::nullopt);
    EXPECT_EQ(rejected.crsName, "");
    EXPECT_TRUE(rejected.outputs.empty());
}

TEST(TilesetResult, PlacedAndLocalTilesets) {
    const std::string local_note =
        "This tileset isn't placed on the globe (its root has no transform to Earth-centred "
        "coordinates), so it won't show up in the right place in Orvane. Re-export it "
        "georeferenced if you can.";
    const struct {
        const char* what;
        TilesetFacts facts;
        std::uint64_t size;
        bool is_directory;
        std::string crs_name;
        std::optional<std::uint32_t> epsg;
        std::string detail;
        std::string note;
        std::uint64_t size_bytes;
    } cases[] = {
        {"placed folder: its files' total", {"tileset", LonLat{139.77351, -37.16999}, "1.0", 9521, 5000},
         4096, true, "Earth-centred, near 37.170\u00B0 S, 139.774\u00B0 E", 4978,
         "9,521 files \u00B7 3D Tiles 1.0", "", 5000},
        {"local archive without a version: its own size",
         {"3tz", std::nullopt, "", 2, 5000}, 7000, false, "Local coordinates", std::nullopt,
         "2 files", local_note, 7000},
        {"archive whose size reads 0: the tileset's total",
         {"tileset-zip", std::nullopt, "1.1", 3, 5000}, 0, false, "Local coordinates",
         std::nullopt, "3 files \u00B7 3D Tiles 1.1", local_note, 5000},
    };
    for (const auto& c : cases) {
        const InspectResult result = tileset_result(c.facts, "tileset", c.size, c.is_directory);
        EXPECT_EQ(result.kind, c.facts.kind) << c.what;
        EXPECT_EQ(result.validation, ok()) << c.what;
        EXPECT_EQ(result.outputs, std::vector<std::string>{"3tz"}) << c.what;
        EXPECT_EQ(result.crsName, c.crs_name) << c.what;
        EXPECT_EQ(result.epsg, c.epsg) << c.what;
        EXPECT_EQ(result.detail, c.detail) << c.what;
        EXPECT_EQ(result.note, c.note) << c.what;
        EXPECT_EQ(result.sizeBytes, c.size_bytes) << c.what;
    }
}

TEST(TilesetResult, FailureKeepsTheProvisionalKindAndMeasuredSize) {
    const InspectResult result =
        tileset_result(std::unexpected("Not a 3D Tiles tileset."), "tileset-zip", 4096, true);
    EXPECT_EQ(result.kind, "tileset-zip");
    EXPECT_EQ(result.validation, invalid("unsupported", "Not a 3D Tiles tileset."));
    EXPECT_EQ(result.sizeBytes, 4096u);
    EXPECT_EQ(result.crsName, "");
    EXPECT_EQ(result.note, "");
    EXPECT_TRUE(result.outputs.empty());
}

}  // namespace
}  // namespace orvane
