#include "inspect/pointcloud_inspect.hpp"

#include <gtest/gtest.h>

#include "pointcloud/pointcloud_args.hpp"

namespace orvane {
namespace {

using Answer = std::expected<std::string, std::string>;

const std::string kNoColour = "This file has no colour, so the points will draw in a single colour.";
const std::string kOregon = "NAD83(HARN) / Oregon GIC Lambert (ft)";
const std::string kOregonNear = kOregon + " \u00B7 near 44.051\u00B0 N, 123.071\u00B0 W";

struct Expected {
    Validation validation;
    std::string crs_name;
    std::string detail;
    std::optional<std::uint32_t> epsg;
    std::string note;
};

TEST(PointcloudResult, InterpretsTheReply) {
    const std::string complete =
        R"j({"points":110000,"crsName":"NAD83(HARN) / Oregon GIC Lambert (ft)",)j"
        R"j("lonlat":[-123.0711,44.0507],"hasRgb":true,"version":"1.2","epsg":2994})j";
    const std::string no_points = "\u201Cautzen.laz\u201D has no points.";
    const std::string no_crs =
        "\u201Cautzen.laz\u201D has no coordinate system, so Orvane can't place it on the globe. "
        "Re-export it with its CRS (e.g. in CloudCompare, PDAL or LAStools).";
    const std::string not_convertible =
        "\u201Cautzen.laz\u201D uses a coordinate system (" + kOregon +
        ") that couldn't be converted to latitude/longitude.";
    const std::string detail_rgb = "110,000 points \u00B7 LAZ 1.2 \u00B7 RGB";
    const std::string detail_plain = "110,000 points \u00B7 LAZ 1.2";

    const struct {
        const char* what;
        std::string reply;
        Expected expected;
    } cases[] = {
        {"complete, coloured", complete, {ok(), kOregonNear, detail_rgb, 2994, ""}},
        {"surrounded by blank lines", "\n\n  " + complete + "\n\n", {ok(), kOregonNear, detail_rgb, 2994, ""}},
        {"no colour",
         R"j({"points":110000,"crsName":"NAD83(HARN) / Oregon GIC Lambert (ft)","lonlat":[-123.0711,44.0507],"hasRgb":false,"version":"1.2"})j",
         {ok(), kOregonNear, detail_plain, std::nullopt, kNoColour}},
        {"colour flag missing, integer location, extra entries",
         R"j({"points":110000,"crsName":"NAD83(HARN) / Oregon GIC Lambert (ft)","lonlat":[-123,44,120.5],"version":"1.2"})j",
         {ok(), kOregon + " \u00B7 near 44.000\u00B0 N, 123.000\u00B0 W", detail_plain, std::nullopt, kNoColour}},
        {"no points despite a system and a location",
         R"j({"points":0,"crsName":"NAD83(HARN) / Oregon GIC Lambert (ft)","lonlat":[-123.0711,44.0507],"hasRgb":true,"version":"1.2"})j",
         {invalid("unsupported", no_points), kOregonNear, "0 points \u00B7 LAZ 1.2 \u00B7 RGB", std::nullopt, ""}},
        {"fractional point count",
         R"j({"points":110000.5,"crsName":"C","lonlat":[1,2],"version":"1.2"})j",
         {invalid("unsupported", no_points), "C \u00B7 near 2.000\u00B0 N, 1.000\u00B0 E", "0 points \u00B7 LAZ 1.2", std::nullopt, ""}},
        {"negative point count and epsg",
         R"j({"points":-5,"crsName":"C","lonlat":[1,2],"version":"1.4","epsg":-1})j",
         {invalid("unsupported", no_points), "C \u00B7 near 2.000\u00B0 N, 1.000\u00B0 E", "0 points \u00B7 LAZ 1.4", std::nullopt, ""}},
        {"no coordinate system", R"j({"points":110000,"hasRgb":true,"version":"1.2"})j",
         {invalid("no_crs", no_crs), "", detail_rgb, std::nullopt, ""}},
        {"system without a location",
         R"j({"points":110000,"crsName":"NAD83(HARN) / Oregon GIC Lambert (ft)","hasRgb":true,"version":"1.2","epsg":2994})j",
         {invalid("no_crs", not_convertible), kOregon, detail_rgb, 2994, ""}},
        {"location with one entry",
         R"j({"points":110000,"crsName":"NAD83(HARN) / Oregon GIC Lambert (ft)","lonlat":[-123.0711],"hasRgb":true,"version":"1.2"})j",
         {invalid("no_crs", not_convertible), kOregon, detail_rgb, std::nullopt, ""}},
        {"location that is not numbers",
         R"j({"points":110000,"crsName":"NAD83(HARN) / Oregon GIC Lambert (ft)","lonlat":["-123","44"],"hasRgb":true,"version":"1.2"})j",
         {invalid("no_crs", not_convertible), kOregon, detail_rgb, std::nullopt, ""}},
        {"keys of other types count as absent",
         R"j({"points":"110000","crsName":7,"hasRgb":"yes","version":1.2,"epsg":"2994"})j",
         {invalid("unsupported", no_points), "", "0 points \u00B7 LAZ ", std::nullopt, ""}},
        {"epsg too large for 32 bits",
         R"j({"points":3,"crsName":"C","lonlat":[1,2],"hasRgb":true,"version":"1.2","epsg":4294967296})j",
         {ok(), "C \u00B7 near 2.000\u00B0 N, 1.000\u00B0 E", "3 points \u00B7 LAZ 1.2 \u00B7 RGB", std::nullopt, ""}},
        {"largest 32-bit epsg",
         R"j({"points":3,"crsName":"C","lonlat":[1,2],"hasRgb":true,"version":"1.2","epsg":4294967295})j",
         {ok(), "C \u00B7 near 2.000\u00B0 N, 1.000\u00B0 E", "3 points \u00B7 LAZ 1.2 \u00B7 RGB", 4294967295u, ""}},
        {"edges of the globe are places",
         R"j({"points":3,"crsName":"C","lonlat":[-180,90],"hasRgb":true,"version":"1.2"})j",
         {ok(), "C \u00B7 near 90.000\u00B0 N, 180.000\u00B0 W", "3 points \u00B7 LAZ 1.2 \u00B7 RGB", std::nullopt, ""}},
        {"longitude beyond 180",
         R"j({"points":3,"crsName":"C","lonlat":[180.5,2],"hasRgb":true,"version":"1.2"})j",
         {invalid("no_crs", "\u201Cautzen.laz\u201D uses a coordinate system (C) that couldn't be converted to latitude/longitude."),
          "C", "3 points \u00B7 LAZ 1.2 \u00B7 RGB", std::nullopt, ""}},
        {"latitude below -90",
         R"j({"points":3,"crsName":"C","lonlat":[1,-90.01],"hasRgb":true,"version":"1.2"})j",
         {invalid("no_crs", "\u201Cautzen.laz\u201D uses a coordinate system (C) that couldn't be converted to latitude/longitude."),
          "C", "3 points \u00B7 LAZ 1.2 \u00B7 RGB", std::nullopt, ""}},
        {"NaN is no JSON", R"j({"points":3,"crsName":"C","lonlat":[NaN,2],"version":"1.2"})j",
         {invalid("unsupported", no_points), "", "0 points \u00B7 LAZ ", std::nullopt, ""}},
        {"not JSON", "Traceback: oops", {invalid("unsupported", no_points), "", "0 points \u00B7 LAZ ", std::nullopt, ""}},
        {"an array", "[1,2]", {invalid("unsupported", no_points), "", "0 points \u00B7 LAZ ", std::nullopt, ""}},
        {"error reply", R"j({"error":"laspy: not a LAS file","points":5})j",
         {invalid("unsupported", "Couldn't read this point cloud: laspy: not a LAS file"), "", "", std::nullopt, ""}},
        {"error that is not a string", R"j({"error":true,"points":2,"crsName":"C","lonlat":[1,2],"hasRgb":true,"version":"1.2"})j",
         {ok(), "C \u00B7 near 2.000\u00B0 N, 1.000\u00B0 E", "2 points \u00B7 LAZ 1.2 \u00B7 RGB", std::nullopt, ""}},
    };
    for (const auto& c : cases) {
        const InspectResult result = pointcloud_result(Answer(c.reply), "/clouds/autzen.laz", "laz", 77);
        EXPECT_EQ(result.kind, "laz") << c.what;
        EXPECT_EQ(result.validation, c.expected.validation) << c.what;
        EXPECT_EQ(result.crsName, c.expected.crs_name) << c.what;
        EXPECT_EQ(result.detail, c.expected.detail) << c.what;
        EXPECT_EQ(result.epsg, c.expected.epsg) << c.what;
        EXPECT_EQ(result.note, c.expected.note) << c.what;
        const bool accepted = c.expected.validation.code == "ok";
        EXPECT_EQ(result.outputs, accepted ? std::vector<std::string>{"3tz"} : std::vector<std::string>{}) << c.what;
        EXPECT_EQ(result.sizeBytes, 77u) << c.what;
        EXPECT_FALSE(result.dataRaster) << c.what;
        EXPECT_EQ(result.bandSummary, "") << c.what;
    }
}

TEST(PointcloudResult, FailedRunShowsTheLastLineOfItsError) {
    const struct {
        std::string error;
        std::string message;
    } cases[] = {
        {"Traceback (most recent call last):\n  File \"ov_pointcloud.py\", line 9, in <module>\n"
         "laspy.errors.LaspyException: Invalid file signature \"XXXX\"\n",
         "Couldn't read this point cloud: laspy.errors.LaspyException: Invalid file signature \"XXXX\""},
        {"", "Couldn't read this point cloud: unknown error"},
        {"engine not found: /r/binaries/py3d/bin/python3",
         "Couldn't read this point cloud: engine not found: /r/binaries/py3d/bin/python3"},
    };
    for (const auto& c : cases) {
        const InspectResult result = pointcloud_result(std::unexpected(c.error), "/c/a.las", "las", 1);
        EXPECT_EQ(result.kind, "las");
        EXPECT_EQ(result.validation, invalid("unsupported", c.message));
        EXPECT_EQ(result.detail, "");
        EXPECT_TRUE(result.outputs.empty());
    }
}

TEST(PointcloudArgs, IsolatedUnbufferedScriptThenItsArguments) {
    EXPECT_EQ(pointcloud_args(AppHandle("/opt/orvane/res"), {"inspect", "/d/a b.laz"}),
              (std::vector<std::string>{"-I", "-u", "/opt/orvane/res/py/ov_pointcloud.py",
                                        "inspect", "/d/a b.laz"}));
    EXPECT_EQ(pointcloud_args(AppHandle("/r"), {"convert", "in.las", "/o/x.__tmp3dtiles"}),
              (std::vector<std::string>{"-I", "-u", "/r/py/ov_pointcloud.py", "convert",
                                        "in.las", "/o/x.__tmp3dtiles"}));
    // An engine folder without a parent leaves a relative script path.
    EXPECT_EQ(pointcloud_args(AppHandle(""), {}),
              (std::vector<std::string>{"-I", "-u", "py/ov_pointcloud.py"}));
}

}  // namespace
}  // namespace orvane
