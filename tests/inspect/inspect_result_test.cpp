#include "inspect/inspect_result.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(InspectResultJson, HasItsKeysInOrderWithNullsForAbsentValues) {
    InspectResult result = result_of_kind("unknown", 12, invalid("unsupported", "No."));
    EXPECT_EQ(to_json(result).dump(),
              R"({"kind":"unknown","validation":{"code":"unsupported","message":"No."},)"
              R"("nativeMaxZoom":null,"minZoomFloor":0,"epsg":null,"crsName":"","outputs":[],)"
              R"("sizeBytes":12,"dataRaster":false,"bandSummary":"","detail":"","note":"","layers":[],"rasterBytes":null,"tileLevels":[],"assignedCrs":null})");

    result = result_of_kind("tpk", 5000000000ULL, ok());
    result.nativeMaxZoom = 19;
    result.minZoomFloor = 2;
    result.epsg = 3857;
    result.crsName = "Web Mercator";
    result.outputs = {"pmtiles"};
    result.dataRaster = true;
    result.bandSummary = "3-band Byte";
    result.detail = "d";
    result.note = "n";
    result.layers = {{"roads", "LineString", 12, true}, {"nodes", "Point", std::nullopt}};
    result.rasterBytes = 400;
    result.tileLevels = {{0, 1, 1651}, {4, 16, 28484}};
    result.assignedCrs = "EPSG:3857";
    EXPECT_EQ(to_json(result).dump(),
              R"({"kind":"tpk","validation":{"code":"ok","message":""},)"
              R"("nativeMaxZoom":19,"minZoomFloor":2,"epsg":3857,"crsName":"Web Mercator",)"
              R"("outputs":["pmtiles"],"sizeBytes":5000000000,"dataRaster":true,)"
              R"("bandSummary":"3-band Byte","detail":"d","note":"n","layers":[)"
              R"({"name":"roads","geometryType":"LineString","featureCount":12,"featureCountEstimated":true},)"
              R"({"name":"nodes","geometryType":"Point","featureCount":null,"featureCountEstimated":false}],)"
              R"("rasterBytes":400,"tileLevels":[{"zoom":0,"tiles":1,"bytes":1651},)"
              R"({"zoom":4,"tiles":16,"bytes":28484}],"assignedCrs":"EPSG:3857"})");
}

}  // namespace
}  // namespace orvane
