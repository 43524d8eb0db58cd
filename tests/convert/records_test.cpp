#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/records.hpp"
#include "base/progress.hpp"

namespace orvane {
namespace {

using Json = nlohmann::ordered_json;

Json full_request() {
    return Json::parse(R"({"id":"j1","inputPath":"/in/a.tif","kind":"geotiff",
        "outputFormat":"cog","outputDir":"/out","reproject":true})");
}

Json without(Json object, const std::string& key) {
    object.erase(key);
    return object;
}

Json with(Json object, const std::string& key, Json value) {
    object[key] = std::move(value);
    return object;
}

TEST(DecodeConvertRequest, ObjectAndPositionalFormsGiveTheSameRecord) {
    const Json positional = Json::array({"j1", "/in/a.tif", "geotiff", "cog", "/out", true});
    for (const Json& req : {full_request(), positional, with(full_request(), "extra", 1)}) {
        auto request = decode_convert_request(Json{{"req", req}});
        ASSERT_TRUE(request) << request.error();
        EXPECT_EQ(request->id, "j1");
        EXPECT_EQ(request->inputPath, "/in/a.tif");
        EXPECT_EQ(request->kind, "geotiff");
        EXPECT_EQ(request->outputFormat, "cog");
        EXPECT_EQ(request->outputDir, "/out");
        EXPECT_TRUE(request->reproject);
    }
}

TEST(DecodeConvertRequest, ZoomRangeAndAssignedCrsAreOptional) {
    auto plain = decode_convert_request(Json{{"req", full_request()}});
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->minZoom, std::nullopt);
    EXPECT_EQ(plain->maxZoom, std::nullopt);
    EXPECT_EQ(plain->assignCrs, std::nullopt);

    Json nulls = with(with(with(full_request(), "minZoom", nullptr), "maxZoom", nullptr), "assignCrs", nullptr);
    auto with_nulls = decode_convert_request(Json{{"req", nulls}});
    ASSERT_TRUE(with_nulls) << with_nulls.error();
    EXPECT_EQ(with_nulls->minZoom, std::nullopt);
    EXPECT_EQ(with_nulls->assignCrs, std::nullopt);

    Json given = with(with(with(full_request(), "minZoom", 7), "maxZoom", 7), "assignCrs", "epsg:32618");
    auto options = decode_convert_request(Json{{"req", given}});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->minZoom, 7);
    EXPECT_EQ(options->maxZoom, 7);
    EXPECT_EQ(options->assignCrs, "EPSG:32618");
    EXPECT_EQ(options->rasterTiles, RasterTileOptions{});

    Json tiles = with(full_request(), "rasterTiles", Json{{"format", "jpeg"}, {"quality", 60}, {"tileSize", 512},
                                                          {"resampling", "lanczos"}});
    auto shaped = decode_convert_request(Json{{"req", tiles}});
    ASSERT_TRUE(shaped) << shaped.error();
    EXPECT_EQ(shaped->rasterTiles, (RasterTileOptions{"jpeg", 60, 512, "lanczos"}));

    Json merge = with(full_request(), "merge", Json{{"name", "ortho"}, {"members", {"/in/a.tif", "/in/b.tif"}}});
    auto merged = decode_convert_request(Json{{"req", merge}});
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(merged->merge, (MergeRequest{"ortho", {"/in/a.tif", "/in/b.tif"}}));

    auto lossless = decode_convert_request(Json{{"req", with(full_request(), "rasterTiles", Json{{"lossless", true}})}});
    ASSERT_TRUE(lossless) << lossless.error();
    EXPECT_EQ(lossless->rasterTiles, (RasterTileOptions{"webp", std::nullopt, 256, "bilinear", true}));
}

TEST(NormalizedEpsg, TakesACodeWithOrWithoutItsAuthority) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"2992", "EPSG:2992"}, {"EPSG:4326", "EPSG:4326"}, {"epsg:3857", "EPSG:3857"},
        {"", std::nullopt},    {"0", std::nullopt},        {"0123", std::nullopt},
        {"-5", std::nullopt},  {"EPSG:12a", std::nullopt}, {"1234567890", std::nullopt},
        {" 4326", std::nullopt}, {"ESRI:102100", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(normalized_epsg(text), want) << text;
}

TEST(DecodeConvertRequest, RejectsMalformedRequestsNamingTheField) {
    const std::string prefix = "invalid args `req` for command `convert_file`: ";
    struct Case {
        Json args;
        std::string message;
    };
    const Case cases[] = {
        {Json{{"req", without(full_request(), "reproject")}}, "missing field `reproject`"},
        {Json{{"req", without(full_request(), "id")}}, "missing field `id`"},
        {Json{{"req", with(full_request(), "reproject", "yes")}},
         "invalid type for field `reproject`: expected a boolean, found a string"},
        {Json{{"req", with(full_request(), "outputDir", nullptr)}},
         "invalid type for field `outputDir`: expected a string, found null"},
        {Json{{"req", with(full_request(), "kind", 3)}},
         "invalid type for field `kind`: expected a string, found a number"},
        {Json{{"req", with(full_request(), "reproject", 1)}},
         "invalid type for field `reproject`: expected a boolean, found a number"},
        {Json{{"req", with(full_request(), "minZoom", "3")}},
         "invalid type for field `minZoom`: expected an integer or null, found a string"},
        {Json{{"req", with(full_request(), "maxZoom", 7.5)}},
         "invalid type for field `maxZoom`: expected an integer or null, found a number"},
        {Json{{"req", with(full_request(), "maxZoom", 25)}},
         "invalid value for field `maxZoom`: expected 0 to 24, found 25"},
        {Json{{"req", with(full_request(), "minZoom", -1)}},
         "invalid value for field `minZoom`: expected 0 to 24, found -1"},
        {Json{{"req", with(with(full_request(), "minZoom", 9), "maxZoom", 3)}},
         "invalid value for field `minZoom`: above `maxZoom`"},
        {Json{{"req", with(full_request(), "assignCrs", 4326)}},
         "invalid type for field `assignCrs`: expected a string or null, found a number"},
        {Json{{"req", with(full_request(), "assignCrs", "EPSG:4326 -co X")}},
         "invalid value for field `assignCrs`: expected \"EPSG:\" and a code"},
        {Json{{"req", with(full_request(), "assignCrs", "+proj=longlat")}},
         "invalid value for field `assignCrs`: expected \"EPSG:\" and a code"},
        {Json{{"req", with(full_request(), "assignCrs", "EPSG:")}},
         "invalid value for field `assignCrs`: expected \"EPSG:\" and a code"},
        {Json{{"req", with(full_request(), "merge", Json{{"name", "m"}, {"members", {"/a.tif", 3}}})}},
         "invalid type for field `merge`: expected an object {\"name\": a string, \"members\": an array of strings} or null"},
        {Json{{"req", with(full_request(), "rasterTiles", "png")}},
         "invalid type for field `rasterTiles`: expected an object or null, found a string"},
        {Json{{"req", with(full_request(), "rasterTiles", Json{{"tileSize", "512"}})}},
         "invalid type for field `rasterTiles`: expected \"format\" and \"resampling\" as strings, \"quality\" and "
         "\"tileSize\" as integers, \"lossless\" as true or false"},
        {Json{{"req", with(full_request(), "rasterTiles", Json{{"format", "png"}, {"lossless", true}})}},
         "invalid value for field `rasterTiles`: only WebP tiles can be made lossless (PNG tiles always are)."},
        {Json{{"req", with(full_request(), "rasterTiles", Json{{"format", "gif"}})}},
         "invalid value for field `rasterTiles`: the tile format must be webp, png or jpeg."},
        {Json{{"req", Json::array({"j1", "/in/a.tif", "geotiff", "cog", "/out"})}},
         "invalid length 5: expected an object or an array of 6 elements"},
        {Json{{"req", Json::array({"j1", "/in/a.tif", "geotiff", "cog", "/out", true, 1})}},
         "invalid length 7: expected an object or an array of 6 elements"},
        {Json{{"req", Json::array({"j1", "/in/a.tif", "geotiff", "cog", false, true})}},
         "invalid type for field `outputDir` (element 4): expected a string, found a boolean"},
        {Json{{"req", "photo.tif"}},
         "invalid type: expected an object or an array of 6 elements, found a string"},
        {Json{{"req", nullptr}}, "invalid type: expected an object or an array of 6 elements, found null"},
        {Json::object(), "missing argument `req`"},
        {full_request(), "missing argument `req`"},
        {Json(nullptr), "missing argument `req`"},
    };
    for (const Case& c : cases) {
        auto request = decode_convert_request(c.args);
        ASSERT_FALSE(request) << c.args.dump();
        EXPECT_EQ(request.error(), prefix + c.message) << c.args.dump();
    }
}

TEST(DecodeStringArg, ReadsPathAndIdAndNamesTheCommand) {
    EXPECT_EQ(decode_string_arg(Json{{"path", "/a b/c.tif"}}, "inspect_path", "path").value(),
              "/a b/c.tif");
    EXPECT_EQ(decode_string_arg(Json{{"id", ""}}, "cancel_file", "id").value(), "");
    EXPECT_EQ(decode_string_arg(Json::object(), "cancel_file", "id").error(),
              "invalid args `id` for command `cancel_file`: missing argument `id`");
    EXPECT_EQ(decode_string_arg(Json{{"path", Json::array()}}, "inspect_path", "path").error(),
              "invalid args `path` for command `inspect_path`: invalid type: expected a string, "
              "found an array");
}

// Absent, null and non-object arguments are the default; a present value of
// another type is refused, never taken as the default.
TEST(DecodeOptionalArgs, AbsentOrNullIsTheDefaultAWrongTypeIsRefused) {
    EXPECT_EQ(decode_optional_string_arg(Json{{"title", "Pick"}}, "dialog:open", "title").value(), "Pick");
    EXPECT_EQ(decode_flag_arg(Json{{"directory", true}}, "dialog:open", "directory").value(), true);
    for (const Json& args : {Json::object(), Json{{"title", nullptr}, {"directory", nullptr}}, Json(nullptr)}) {
        EXPECT_EQ(decode_optional_string_arg(args, "dialog:open", "title").value(), std::nullopt) << args.dump();
        EXPECT_EQ(decode_flag_arg(args, "dialog:open", "directory").value(), false) << args.dump();
    }
    EXPECT_EQ(decode_optional_string_arg(Json{{"title", 5}}, "dialog:save", "title").error(),
              "invalid args `title` for command `dialog:save`: invalid type: expected a string or null, "
              "found a number");
    EXPECT_EQ(decode_flag_arg(Json{{"multiple", "false"}}, "dialog:open", "multiple").error(),
              "invalid args `multiple` for command `dialog:open`: invalid type: expected a boolean or null, "
              "found a string");
}

TEST(ConvertResultJson, KeepsKeyOrderAndFullUnsignedRange) {
    const ConvertResult result{"/out/a_cog.tif", 18446744073709551615ull};
    EXPECT_EQ(to_json(result).dump(),
              R"({"outputPath":"/out/a_cog.tif","outputBytes":18446744073709551615})");
}

// Keeps the name and payload text of every event.
class TextSink : public EventSink {
public:
    void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept override {
        lines.push_back(std::string(event) + " " + payload.dump());
    }
    std::vector<std::string> lines;
};

TEST(Emit, ClampsTheFractionAndSendsIdFractionStageInThatOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::string> cases[] = {
        {1.2, "1.0"}, {-0.3, "0.0"}, {0.45, "0.45"}, {inf, "1.0"}, {-inf, "0.0"}, {std::nan(""), "0.0"},
    };
    for (const auto& [fraction, sent] : cases) {
        TextSink sink;
        emit(sink, "job-1", "Packing PMTiles", fraction);
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0],
                  R"(convert:progress {"id":"job-1","fraction":)" + sent + R"(,"stage":"Packing PMTiles"})")
            << fraction;
    }
}

// A failure crosses as one text: its sentence on the first line, the detail
// after it only when it says more.
TEST(FailureText, SentenceFirstDetailAfterItWhenItSaysMore) {
    const struct {
        Failure failure;
        std::string text;
        Failure read_back;
    } cases[] = {
        {{"\u201Ca.tif\u201D is no longer there.", "gdal_translate failed: ERROR 4: a.tif: No such file"},
         "\u201Ca.tif\u201D is no longer there.\ngdal_translate failed: ERROR 4: a.tif: No such file",
         {"\u201Ca.tif\u201D is no longer there.", "gdal_translate failed: ERROR 4: a.tif: No such file"}},
        {{"cancelled", "cancelled"}, "cancelled", {"cancelled", ""}},
        {{"This .tpk contains no tile bundles.", "this .tpk contains no tile bundles."},
         "This .tpk contains no tile bundles.", {"This .tpk contains no tile bundles.", ""}},
        {{"pmtiles failed: see logs", ""}, "pmtiles failed: see logs", {"pmtiles failed: see logs", ""}},
        {{"Gone.", "line one\nline two"}, "Gone.\nline one\nline two", {"Gone.", "line one\nline two"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_text(c.failure), c.text);
        EXPECT_EQ(failure_of_text(c.text), c.read_back) << c.text;
    }
}

}  // namespace
}  // namespace orvane
