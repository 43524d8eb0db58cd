// Inspection of vector data through the real ogrinfo: the samples and the
// formats made from them, and one sentence for each way a file is refused.

#include <gtest/gtest.h>

#include <fstream>

#include "inspect/group_thousands.hpp"
#include "inspect/inspect_path.hpp"
#include "support/temp_dir.hpp"
#include "vector_support.hpp"

namespace orvane::vector_test {
namespace {

class VectorInspect : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tippecanoe()) GTEST_SKIP() << "the GDAL bundle is not installed in resources/";
    }
    InspectResult inspect(const fs::path& path, std::optional<std::string> crs = std::nullopt) {
        auto result = inspect_path(real_app(), path.string(), crs);
        EXPECT_TRUE(result) << result.error();
        return result ? *result : InspectResult{};
    }
    fs::path made(const std::string& name, std::vector<std::string> args, const fs::path& source = natural_earth()) {
        const fs::path out = dir.path() / name;
        args.insert(args.end(), {out.string(), source.string()});
        ogr2ogr(args);
        return out;
    }
    TempDir dir;
};

const std::string kCsvNote = "Read as longitude and latitude in WGS 84: the file names no coordinate system.";

TEST_F(VectorInspect, SamplesAndMadeFormatsListTheirLayersAndPlace) {
    const fs::path nulls = sample("test_gpkg_nulls.gpkg");
    write_text(dir.path() / "stations.csv", "name,longitude,latitude\nA,2.35,48.85\nB,13.40,52.52\n");
    struct Case {
        fs::path path;
        std::string layer;  // the first layer's name
        std::string type;
        std::optional<std::uint64_t> count;
        std::size_t layers = 1;
        std::uint32_t epsg = 4326;
        std::string near = "";  // in the coordinate system's name, when given
        std::string note = "";
    };
    const Case cases[] = {
        {natural_earth(), "naturalearth_lowres", "Polygon", 177, 1, 4326, "near 3.177\u00B0 S"},
        {sample("sample.osm.pbf"), "points", "Point", std::nullopt, 5, 4326, "near 51.766\u00B0 N, 0.232\u00B0 W"},
        {sample("curve.gpkg"), "curve", "CompoundCurve", 1},
        {sample("curvepolygon.gpkg"), "curvepolygon", "CurvePolygon", 1},
        {sample("multisurface.gpkg"), "multisurface", "MultiSurface", 1},
        {sample("line_zm.gpkg"), "line_zm", "LineStringZM", 1},
        {nulls, "test_gpkg_nulls", "Point", 4},
        {made("countries.geojson", {"-f", "GeoJSON"}), "naturalearth_lowres", "Geometry", 177},
        {made("countries.json", {"-f", "GeoJSON"}), "naturalearth_lowres", "Geometry", 177},
        {made("countries.geojsons", {"-f", "GeoJSONSeq"}), "countries", "Geometry", 177},
        {made("countries.fgb", {"-f", "FlatGeobuf", "-nlt", "PROMOTE_TO_MULTI"}), "naturalearth_lowres", "MultiPolygon", 177},
        {made("countries.kml", {"-f", "KML"}), "naturalearth_lowres", "Geometry", 177},
        {made("points.gpx", {"-f", "GPX", "-dsco", "GPX_USE_EXTENSIONS=YES", "-nln", "waypoints"}, nulls), "waypoints",
         "Point", 4, 5},
        {made("points.csv", {"-f", "CSV", "-lco", "GEOMETRY=AS_WKT"}, nulls), "points", "Geometry", 4, 1, 4326, "",
         kCsvNote},
        {dir.path() / "stations.csv", "stations", "Point", 2, 1, 4326, "WGS 84 \u00B7 near 50.685\u00B0 N, 7.875\u00B0 E",
         kCsvNote},
        {made("countries.shp.zip", {"-f", "ESRI Shapefile"}), "naturalearth_lowres", "Polygon", 177},
        // A projected GeoJSON names its system in "crs" and is placed where it lies.
        {made("mercator.geojson", {"-f", "GeoJSON", "-t_srs", "EPSG:3857", "-lco", "RFC7946=NO"}, nulls),
         "test_gpkg_nulls", "Point", 4, 1, 3857, "WGS 84 / Pseudo-Mercator \u00B7 near 2.001\u00B0 N, 2.000\u00B0 E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const InspectResult r = inspect(c.path);
        EXPECT_EQ(r.kind, "vector");
        EXPECT_EQ(r.validation, ok()) << r.validation.message;
        EXPECT_EQ(r.outputs, std::vector<std::string>{"pmtiles"});
        ASSERT_EQ(r.layers.size(), c.layers);
        EXPECT_EQ(r.layers[0].name, c.layer);
        EXPECT_EQ(r.layers[0].geometryType, c.type);
        EXPECT_EQ(r.layers[0].featureCount, c.count);
        EXPECT_FALSE(r.layers[0].featureCountEstimated);
        EXPECT_EQ(r.epsg, c.epsg);
        EXPECT_NE(r.crsName.find(" \u00B7 near "), std::string::npos) << r.crsName;
        if (!c.near.empty()) {
            EXPECT_NE(r.crsName.find(c.near), std::string::npos) << r.crsName;
        }
        // The place is named once: the detail line tells the layers.
        EXPECT_EQ(r.detail.find("near"), std::string::npos) << r.detail;
        EXPECT_TRUE(r.detail.starts_with(std::to_string(c.layers) + (c.layers == 1 ? " layer" : " layers"))) << r.detail;
        EXPECT_EQ(r.note, c.note);
    }
    EXPECT_EQ(inspect(natural_earth()).detail, "1 layer \u00B7 177 features");
    EXPECT_EQ(inspect(sample("sample.osm.pbf")).detail, "5 layers");  // counted only by a full read
}

// A large GeoJSON sequence is summarised from its first part: its count is
// an estimate within a few percent, its layer still the file's stem and its
// place where its features lie.
TEST_F(VectorInspect, LargeSequenceCountIsAnEstimate) {
    const fs::path big = dir.path() / "many.points.ndjson";
    {
        std::ofstream out(big);
        for (int i = 0; i < 120000; ++i) {
            // Lines of varying length, as real attributes make them.
            out << R"({"type":"Feature","properties":{"id":)" << i << R"(,"label":")" << std::string(i % 40, 'x')
                << R"("},"geometry":{"type":"Point","coordinates":[)" << 5 + (i % 1000) / 1000.0 << ","
                << 45 + (i % 777) / 777.0 << "]}}\n";
        }
    }
    ASSERT_GT(fs::file_size(big), 8u << 20);
    const InspectResult r = inspect(big);
    EXPECT_EQ(r.validation, ok()) << r.validation.message;
    ASSERT_EQ(r.layers.size(), 1u);
    EXPECT_EQ(r.layers[0].name, "many.points");
    EXPECT_TRUE(r.layers[0].featureCountEstimated);
    ASSERT_TRUE(r.layers[0].featureCount);
    EXPECT_NEAR(static_cast<double>(*r.layers[0].featureCount), 120000.0, 6000.0);
    EXPECT_NE(r.crsName.find("near 45.4"), std::string::npos) << r.crsName;
    EXPECT_EQ(r.detail, "1 layer \u00B7 about " + group_thousands(*r.layers[0].featureCount) + " features");
}

TEST_F(VectorInspect, EachRefusalIsOneSentenceAboutTheFile) {
    // A Shapefile without its .dbf, and one without its .prj.
    for (const char* ext : {"shp", "shx"}) {
        fs::copy_file(natural_earth().replace_extension(ext), dir.path() / (std::string("lone.") + ext));
    }
    for (const char* ext : {"shp", "shx", "dbf"}) {
        fs::copy_file(natural_earth().replace_extension(ext), dir.path() / (std::string("bare.") + ext));
    }
    const fs::path empty = made("empty.gpkg", {"-f", "GPKG", "-where", "1 = 0"});
    const fs::path rasters = dir.path() / "tiles.gpkg";
    {
        const AppHandle app = real_app();
        auto run = run_capture(gdal_bin(app, "gdal_translate"),
                               {"-of", "GPKG", (fs::path(ORVANE_SHARED_DATA) / "geotiff/byte.tif").string(),
                                rasters.string()},
                               gdal_envs(app));
        ASSERT_TRUE(run) << run.error();
    }
    write_text(dir.path() / "broken.gpkg", "not a database at all");
    write_text(dir.path() / "far.geojson",
               R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
               R"("geometry":{"type":"Point","coordinates":[5000,7000]}}]})");
    write_text(dir.path() / "no_geometry.csv", "name,value\na,1\n");
    write_text(dir.path() / "wells.csv", "name,x,y\nA,600000,5600000\n");
    struct Case {
        std::string file;
        std::string code;
        std::string message;  // the whole sentence, or its start when it ends in GDAL's words
        bool whole = true;
    };
    const Case cases[] = {
        {"lone.shp", "unsupported",
         "\u201Clone.shp\u201D needs its \u201Clone.dbf\u201D beside it: a Shapefile is read with its .shx and .dbf files."},
        {"bare.shp", "no_crs",
         "\u201Cbare.shp\u201D has no coordinate system. Orvane can't place it on the map. If a .prj file came with "
         "this data, drop it in too."},
        {"empty.gpkg", "unsupported", "\u201Cempty.gpkg\u201D holds no features."},
        {"tiles.gpkg", "unsupported",
         "\u201Ctiles.gpkg\u201D holds raster tiles, not vector layers: export them as a GeoTIFF or MBTiles to "
         "convert them."},
        {"broken.gpkg", "unsupported",
         "\u201Cbroken.gpkg\u201D is damaged or cut short: GDAL can't read it as vector data. Copy it again from "
         "its source."},
        {"far.geojson", "unsupported",
         "\u201Cfar.geojson\u201D's features lie off the globe in its coordinate system; it may name the wrong one."},
        {"no_geometry.csv", "unsupported", "\u201Cno_geometry.csv\u201D holds no vector layers with geometries."},
        {"wells.csv", "no_crs",
         "\u201Cwells.csv\u201D names no coordinate system, and its x and y are not longitude and latitude. Orvane "
         "can't place it on the map: give the coordinate system they are in."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const InspectResult r = inspect(dir.path() / c.file);
        EXPECT_EQ(r.kind, "vector");
        EXPECT_EQ(r.validation.code, c.code);
        if (c.whole) {
            EXPECT_EQ(r.validation.message, c.message);
        } else {
            EXPECT_TRUE(r.validation.message.starts_with(c.message)) << r.validation.message;
            EXPECT_EQ(r.validation.message.find('\n'), std::string::npos) << r.validation.message;
        }
        EXPECT_TRUE(r.outputs.empty());
    }
    // The coordinate system the card gives makes the bare Shapefile convertible.
    const InspectResult placed = inspect(dir.path() / "bare.shp", "EPSG:4326");
    EXPECT_EQ(placed.validation, ok()) << placed.validation.message;
    EXPECT_EQ(placed.outputs, std::vector<std::string>{"pmtiles"});
    EXPECT_EQ(placed.epsg, 4326u);
    // A CSV of projected x/y names no system either, and the card's places it.
    EXPECT_EQ(inspect(dir.path() / "wells.csv").epsg, std::nullopt);
    const InspectResult wells = inspect(dir.path() / "wells.csv", "EPSG:32632");
    EXPECT_EQ(wells.validation, ok()) << wells.validation.message;
    EXPECT_NE(wells.crsName.find("near 50.5"), std::string::npos) << wells.crsName;
}

// A .zip or .json is vector data or a tileset by what it holds.
TEST_F(VectorInspect, ZipAndJsonAreTilesetsUnlessTheyHoldVectorData) {
    write_text(dir.path() / "tileset.json", R"({"asset":{"version":"1.0"},"geometricError":1,"root":{}})");
    const InspectResult tileset = inspect(dir.path() / "tileset.json");
    EXPECT_NE(tileset.kind, "vector");
    const InspectResult geojson = inspect(made("roads.json", {"-f", "GeoJSON"}, sample("line_zm.gpkg")));
    EXPECT_EQ(geojson.kind, "vector");
}

}  // namespace
}  // namespace orvane::vector_test
