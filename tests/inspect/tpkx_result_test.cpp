#include "inspect/tpkx_inspect.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Answer = std::expected<std::string, std::string>;

TEST(TpkxResult, EngineFailureIsARejectionWithItsLastLine) {
    const struct {
        std::string error;
        std::string message;
    } cases[] = {
        {"", "Couldn't read this .tpkx: unknown error"},
        {"ERROR 4: `x.tpkx' not recognized as being in a supported file format.\n"
         "gdalinfo failed - unable to open 'x.tpkx'.\n",
         "Couldn't read this .tpkx: gdalinfo failed - unable to open 'x.tpkx'."},
        {"engine not found: /opt/gdal/bin/gdalinfo", "Couldn't read this .tpkx: engine not found: /opt/gdal/bin/gdalinfo"},
    };
    for (const auto& c : cases) {
        const InspectResult result = tpkx_result(std::unexpected(c.error), 42);
        EXPECT_EQ(result.kind, "tpkx");
        EXPECT_EQ(result.validation, invalid("unsupported", c.message));
        EXPECT_TRUE(result.outputs.empty());
        EXPECT_EQ(result.epsg, std::nullopt);
        EXPECT_EQ(result.crsName, "");
        EXPECT_EQ(result.sizeBytes, 42u);
    }
}

TEST(TpkxResult, CoordinateSystemWithWebMercatorFallbacks) {
    const struct {
        const char* what;
        std::string output;
        std::string crs_name;
        std::uint32_t epsg;
    } cases[] = {
        {"named and identified",
         R"({"coordinateSystem":{"wkt":"PROJCRS[\"WGS 84 / Pseudo-Mercator\",ID[\"EPSG\",3857]]"}})",
         "WGS 84 / Pseudo-Mercator", 3857},
        {"another identified system",
         R"({"coordinateSystem":{"wkt":"GEOGCRS[\"WGS 84\",ID[\"EPSG\",4326]]"}})", "WGS 84", 4326},
        {"no EPSG identifier", R"({"coordinateSystem":{"wkt":"PROJCRS[\"Custom\",CS[Cartesian,2]]"}})",
         "Custom", 3857},
        {"no coordinate system", R"({"bands":[]})", "Web Mercator", 3857},
        {"output that is not JSON", "not json {", "Web Mercator", 3857},
        {"empty output", "", "Web Mercator", 3857},
        {"number too large for a double", R"({"x":1e999})", "Web Mercator", 3857},
    };
    for (const auto& c : cases) {
        const InspectResult result = tpkx_result(Answer(c.output), 5);
        EXPECT_EQ(result.kind, "tpkx") << c.what;
        EXPECT_EQ(result.validation, ok()) << c.what;
        EXPECT_EQ(result.outputs, std::vector<std::string>{"pmtiles"}) << c.what;
        EXPECT_EQ(result.crsName, c.crs_name) << c.what;
        EXPECT_EQ(result.epsg, c.epsg) << c.what;
        EXPECT_EQ(result.bandSummary, "") << c.what;
        EXPECT_FALSE(result.dataRaster) << c.what;
    }
}

}  // namespace
}  // namespace orvane
