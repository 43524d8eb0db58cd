#include "inspect/raster_inspect.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace orvane {
namespace {

using nlohmann::json;

const char* const kWkt = R"(GEOGCRS["WGS 84",ID["EPSG",4326]])";
const json kPlaced = json::array({-180.0, 0.9, 0.0, 90.0, 0.0, -0.9});
const json kIdentity = json::array({0, 1, 0, 0, 0, 1});

json bands(std::initializer_list<const char*> types) {
    json list = json::array();
    for (const char* type : types) list.push_back({{"band", list.size() + 1}, {"type", type}});
    return list;
}

json document(json wkt, json transform, json band_list) {
    json doc = json::object();
    if (!wkt.is_null()) doc["coordinateSystem"] = {{"wkt", wkt}};
    if (!transform.is_null()) doc["geoTransform"] = transform;
    if (!band_list.is_null()) doc["bands"] = band_list;
    return doc;
}

const std::string kNoCrs =
    "\u201Cmap.tif\u201D has no coordinate system. Orvane can't place it on the map. If a "
    ".prj/.tfw file came with this image, drop it in too.";
const std::string kNotGeoreferenced =
    "\u201Cmap.tif\u201D isn't georeferenced (no location information). This looks like a plain "
    "image, not a map.";

TEST(RasterResult, Validation) {
    json with_gcps = document(kWkt, kIdentity, bands({"Byte"}));
    with_gcps["gcps"] = {{"gcpList", json::array({{{"pixel", 0}, {"x", 1}}})}};
    json empty_gcps = document(kWkt, kIdentity, bands({"Byte"}));
    empty_gcps["gcps"] = {{"gcpList", json::array()}};
    // As gdalinfo writes a raster placed by control points: its system
    // beside the points, none at the top level, no transform.
    json gcps_with_system = document(nullptr, nullptr, bands({"Byte"}));
    gcps_with_system["gcps"] = {{"coordinateSystem", {{"wkt", kWkt}}},
                                {"gcpList", json::array({{{"pixel", 0}, {"x", 1}}})}};
    json gcps_without_system = document(nullptr, nullptr, bands({"Byte"}));
    gcps_without_system["gcps"] = {{"gcpList", json::array({{{"pixel", 0}, {"x", 1}}})}};
    json gcps_not_array = document(kWkt, kIdentity, bands({"Byte"}));
    gcps_not_array["gcps"] = {{"gcpList", {{"a", 1}}}};

    const struct {
        const char* what;
        json doc;
        Validation validation;
    } cases[] = {
        {"placed, with a coordinate system", document(kWkt, kPlaced, bands({"Byte"})), ok()},
        {"identity transform with control points", with_gcps, ok()},
        {"identity transform, empty control point list", empty_gcps,
         invalid("not_georeferenced", kNotGeoreferenced)},
        {"control points carrying the coordinate system", gcps_with_system, ok()},
        {"control points without a coordinate system", gcps_without_system,
         invalid("no_crs", kNoCrs)},
        {"control point list that is not an array", gcps_not_array,
         invalid("not_georeferenced", kNotGeoreferenced)},
        {"identity written with fractions", document(kWkt, json::array({0.0, 1.0, 0.0, 0.0, 0.0, 1.0}), nullptr),
         invalid("not_georeferenced", kNotGeoreferenced)},
        {"non-numbers count as 0", document(kWkt, json::array({"a", 1, nullptr, 0, false, 1}), nullptr),
         invalid("not_georeferenced", kNotGeoreferenced)},
        {"no transform", document(kWkt, nullptr, nullptr),
         invalid("not_georeferenced", kNotGeoreferenced)},
        {"five entries", document(kWkt, json::array({1, 1, 0, 0, 0}), nullptr),
         invalid("not_georeferenced", kNotGeoreferenced)},
        {"transform that is not an array", document(kWkt, json::object(), nullptr),
         invalid("not_georeferenced", kNotGeoreferenced)},
        {"one entry differs from the identity", document(kWkt, json::array({0, 1, 0, 0, 0, -1}), nullptr),
         ok()},
        // A coordinate system could not place it: it is not asked for.
        {"no placement comes before no coordinate system", document(nullptr, nullptr, nullptr),
         invalid("not_georeferenced", kNotGeoreferenced)},
        {"white-space WKT", document(" \n\t ", kPlaced, nullptr), invalid("no_crs", kNoCrs)},
        {"WKT that is not a string", document(42, kPlaced, nullptr), invalid("no_crs", kNoCrs)},
        {"a document that is not an object", json::array({1, 2}), invalid("not_georeferenced", kNotGeoreferenced)},
    };
    for (const auto& c : cases) {
        const InspectResult result = raster_result("/data/map.tif", 99, c.doc);
        EXPECT_EQ(result.validation, c.validation) << c.what;
        const std::vector<std::string> outputs =
            c.validation.code == "ok" ? std::vector<std::string>{"cog", "pmtiles"}
                                      : std::vector<std::string>{};
        EXPECT_EQ(result.outputs, outputs) << c.what;
        EXPECT_EQ(result.sizeBytes, 99u) << c.what;
    }
}

TEST(RasterResult, KindFromTheLayoutMetadata) {
    const struct {
        json metadata;
        const char* kind;
    } cases[] = {
        {{{"IMAGE_STRUCTURE", {{"LAYOUT", "COG"}}}}, "cog"},
        {{{"IMAGE_STRUCTURE", {{"LAYOUT", "cog"}}}}, "cog"},
        {{{"IMAGE_STRUCTURE", {{"LAYOUT", "CoG"}}}}, "cog"},
        {{{"IMAGE_STRUCTURE", {{"LAYOUT", "COG "}}}}, "geotiff"},
        {{{"IMAGE_STRUCTURE", {{"LAYOUT", true}}}}, "geotiff"},
        {{{"IMAGE_STRUCTURE", {{"INTERLEAVE", "PIXEL"}}}}, "geotiff"},
        {{{"", {{"LAYOUT", "COG"}}}}, "geotiff"},
        {json::array({"COG"}), "geotiff"},
    };
    for (const auto& c : cases) {
        json doc = document(kWkt, kPlaced, bands({"Byte", "Byte", "Byte"}));
        doc["metadata"] = c.metadata;
        EXPECT_EQ(raster_result("/data/map.tif", 1, doc).kind, c.kind) << c.metadata.dump();
    }
}

TEST(RasterResult, BandsDecidePictureOrData) {
    json untyped = bands({"Byte", "Byte"});
    untyped.push_back({{"band", 3}});
    json first_untyped = json::array({{{"band", 1}}, {{"type", "Byte"}}, {{"type", "Byte"}}});
    const struct {
        json band_list;
        bool data_raster;
        const char* summary;
    } cases[] = {
        {bands({"Byte", "Byte", "Byte"}), false, "3-band Byte"},
        {bands({"Byte", "Byte", "Byte", "Byte"}), false, "4-band Byte"},
        {bands({"Byte"}), true, "1-band Byte"},
        {bands({"Byte", "Byte"}), true, "2-band Byte"},
        {bands({"Float32"}), true, "1-band Float32"},
        {bands({"Byte", "Byte", "UInt16"}), true, "3-band Byte"},
        {bands({"byte", "byte", "byte"}), true, "3-band byte"},
        {untyped, true, "3-band Byte"},
        {first_untyped, true, "3-band "},
        {json::array(), true, ""},
        {json::object(), true, ""},
        {nullptr, true, ""},
    };
    for (const auto& c : cases) {
        const InspectResult result = raster_result("/data/map.tif", 1, document(kWkt, kPlaced, c.band_list));
        EXPECT_EQ(result.dataRaster, c.data_raster) << c.band_list.dump();
        EXPECT_EQ(result.bandSummary, c.summary) << c.band_list.dump();
    }
}

TEST(RasterResult, RejectedRasterStillDescribesItself) {
    const InspectResult result =
        raster_result("/data/map.tif", 7, document(kWkt, kIdentity, bands({"Float32"})));
    EXPECT_EQ(result.validation.code, "not_georeferenced");
    EXPECT_EQ(result.kind, "geotiff");
    EXPECT_EQ(result.epsg, 4326u);
    EXPECT_EQ(result.crsName, "WGS 84");
    EXPECT_EQ(result.bandSummary, "1-band Float32");
    EXPECT_TRUE(result.dataRaster);
    EXPECT_TRUE(result.outputs.empty());
    EXPECT_EQ(result.nativeMaxZoom, std::nullopt);
    EXPECT_EQ(result.minZoomFloor, 0u);
    EXPECT_EQ(result.detail, "");
    EXPECT_EQ(result.note, "");
}

}  // namespace
}  // namespace orvane
