// A .prj's coordinate system through the real gdalinfo and ogrinfo, and a
// raster without one of its own read in the .prj lying beside it.
#include "inspect/prj_crs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "inspect/inspect_path.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

const fs::path kData = ORVANE_SHARED_DATA;
const AppHandle kApp{ORVANE_RESOURCES};

constexpr const char* kEsriUtm10 =
    R"(PROJCS["NAD_1983_UTM_Zone_10N",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",)"
    R"(SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],)"
    R"(PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],)"
    R"(PARAMETER["Central_Meridian",-123.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],)"
    R"(UNIT["Meter",1.0]])";

constexpr const char* kWkt1Wgs84 =
    R"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],)"
    R"(AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],AUTHORITY["EPSG","4326"]])";

// A transverse Mercator on an ellipsoid of no datum: WKT, but no system of the EPSG database.
constexpr const char* kMadeUp =
    R"(PROJCS["unnamed",GEOGCS["unnamed",DATUM["x",SPHEROID["s",6378000,300]],PRIMEM["Greenwich",0],)"
    R"(UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["central_meridian",17.3],)"
    R"(PARAMETER["scale_factor",0.9],PARAMETER["false_easting",1234],UNIT["metre",1]])";

constexpr const char* kVertical = R"(VERT_CS["NAVD88 height",VERT_DATUM["North American Vertical Datum 1988",2005,)"
                                  R"(AUTHORITY["EPSG","5103"]],UNIT["metre",1],AUTHORITY["EPSG","5703"]])";

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string unknown(const std::string& name) {
    return "\u201C" + name + "\u201D doesn't name a coordinate system Orvane knows: enter its EPSG code on the card.";
}

// The sample's pixels placed by a geotransform alone: a scan with a world file and no coordinate system.
void unplaced_scan(const fs::path& out) {
    auto made = run_capture(gdal_bin(kApp, "gdal_translate"),
                            {"-q", "-a_ullr", "440720", "3751320", "441920", "3750120",
                             (kData / "geotiff" / "byte_nogeoref.tif").string(), out.string()},
                            gdal_envs(kApp));
    ASSERT_TRUE(made.has_value()) << made.error();
}

TEST(PrjCrs, TheFilesWktBecomesAnEpsgCodeOrOneSentence) {
    TempDir dir;
    const struct {
        const char* name;
        std::string text;
        std::string expected;  // "EPSG:n", or "" for the sentence
    } cases[] = {
        {"wgs84.prj", kWkt1Wgs84, "EPSG:4326"},
        {"esri.prj", kEsriUtm10, "EPSG:26910"},
        {"bom.prj", std::string("\xEF\xBB\xBF") + kEsriUtm10 + "\r\n", "EPSG:26910"},
        {"made-up.prj", kMadeUp, ""},
        {"garbage.prj", "hello, world", ""},
        {"code.prj", "EPSG:4326", ""},
        {"path.prj", "/etc/passwd", ""},
        {"empty.prj", "", ""},
        {"markup.prj", "GEOGCS[</SRS><SRS>EPSG:4326", ""},
    };
    for (const auto& c : cases) {
        write_file(dir.path() / c.name, c.text);
        auto crs = prj_crs(kApp, (dir.path() / c.name).string(), kEnterOnTheCard);
        if (c.expected.empty()) {
            ASSERT_FALSE(crs.has_value()) << c.name << " gave " << *crs;
            EXPECT_EQ(crs.error(), unknown(c.name)) << c.name;
        } else {
            ASSERT_TRUE(crs.has_value()) << c.name << ": " << crs.error();
            EXPECT_EQ(*crs, c.expected) << c.name;
        }
    }
    auto missing = prj_crs(kApp, (dir.path() / "gone.prj").string(), kEnterOnTheCard);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("Couldn't read \u201Cgone.prj\u201D")) << missing.error();
}

TEST(PrjCrs, AKnownSystemOfTheSampleItself) {
    TempDir dir;
    auto info = run_capture(gdal_bin(kApp, "gdalinfo"),
                            {"-json", (kData / "geotiff" / "byte.tif").string()}, gdal_envs(kApp));
    ASSERT_TRUE(info.has_value()) << info.error();
    const auto document = nlohmann::json::parse(*info);
    write_file(dir.path() / "byte.prj", document["coordinateSystem"]["wkt"].get<std::string>());
    EXPECT_EQ(prj_crs(kApp, (dir.path() / "byte.prj").string(), kEnterOnTheCard).value_or(""), "EPSG:26711");
}

TEST(PrjCrs, ARasterWithoutASystemIsReadInThePrjBesideIt) {
    const std::string no_crs =
        "\u201Cscan.tif\u201D has no coordinate system. Orvane can't place it on the map. If a .prj/.tfw file "
        "came with this image, drop it in too.";
    const struct {
        const char* prj_name;  // nullptr: no .prj
        std::string prj;
        std::string code;
        std::optional<std::uint32_t> epsg;
    } cases[] = {
        {nullptr, "", "no_crs", std::nullopt},
        {"scan.prj", kEsriUtm10, "ok", 26910},
        {"scan.PRJ", kWkt1Wgs84, "ok", 4326},
        {"other.prj", kEsriUtm10, "no_crs", std::nullopt},
        {"scan.prj", "garbage", "no_crs", std::nullopt},
        {"scan.prj", kVertical, "no_crs", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        unplaced_scan(dir.path() / "scan.tif");
        if (c.prj_name != nullptr) write_file(dir.path() / c.prj_name, c.prj);
        const std::string label = c.prj_name != nullptr ? c.prj_name + (" " + c.prj.substr(0, 12)) : "none";
        auto result = inspect_path(kApp, (dir.path() / "scan.tif").string());
        ASSERT_TRUE(result.has_value()) << label << ": " << result.error();
        EXPECT_EQ(result->validation.code, c.code) << label;
        EXPECT_EQ(result->epsg, c.epsg) << label;
        if (c.code == "no_crs") {
            EXPECT_EQ(result->validation.message, no_crs) << label;
            EXPECT_EQ(result->assignedCrs, std::nullopt) << label;
        } else {
            const std::string crs = "EPSG:" + std::to_string(*c.epsg);
            EXPECT_EQ(result->assignedCrs, crs) << label;
            EXPECT_TRUE(result->note.starts_with("Coordinate system taken from \u201C" + std::string(c.prj_name) +
                                                 "\u201D: " + crs + " (the file itself is unchanged)."))
                << label << ": " << result->note;
        }
    }
}

TEST(PrjCrs, ARasterWithItsOwnSystemKeepsIt) {
    TempDir dir;
    fs::copy_file(kData / "geotiff" / "byte.tif", dir.path() / "byte.tif");
    write_file(dir.path() / "byte.prj", kEsriUtm10);
    auto result = inspect_path(kApp, (dir.path() / "byte.tif").string());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->epsg, 26711u);
    EXPECT_EQ(result->assignedCrs, std::nullopt);
}

}  // namespace
}  // namespace orvane
