#include "inspect/inspect_result.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(InspectResultJson, HasTheTwelveKeysInOrderWithNullsForAbsentValues) {
    InspectResult result = result_of_kind("unknown", 12, invalid("unsupported", "No."));
    EXPECT_EQ(to_json(result).dump(),
              R"({"kind":"unknown","validation":{"code":"unsupported","message":"No."},)"
              R"("nativeMaxZoom":null,"minZoomFloor":0,"epsg":null,"crsName":"","outputs":[],)"
              R"("sizeBytes":12,"dataRaster":false,"bandSummary":"","detail":"","note":""})");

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
    EXPECT_EQ(to_json(result).dump(),
              R"({"kind":"tpk","validation":{"code":"ok","message":""},)"
              R"("nativeMaxZoom":19,"minZoomFloor":2,"epsg":3857,"crsName":"Web Mercator",)"
              R"("outputs":["pmtiles"],"sizeBytes":5000000000,"dataRaster":true,)"
              R"("bandSummary":"3-band Byte","detail":"d","note":"n"})");
}

}  // namespace
}  // namespace orvane
