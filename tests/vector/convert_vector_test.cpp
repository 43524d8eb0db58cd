// Vector data to vector PMTiles through the real ogr2ogr and tippecanoe,
// read back with tippecanoe-decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include <zlib.h>

#include "convert/convert_file.hpp"
#include "engines/convert_state.hpp"
#include "inspect/inspect_path.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "vector_support.hpp"

namespace orvane::vector_test {
namespace {

using orvane::testing::RecordingSink;

class VectorConvert : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tippecanoe()) GTEST_SKIP() << "the GDAL bundle is not installed in resources/";
    }
    ConvertRequest request(const fs::path& input) const {
        ConvertRequest r;
        r.id = "vector-job";
        r.inputPath = input.string();
        r.kind = "vector";
        r.outputFormat = "pmtiles";
        r.outputDir = out.path().string();
        return r;
    }
    std::expected<ConvertResult, std::string> convert(const ConvertRequest& r) {
        return convert_file(real_app(), sink, state, r);
    }
    std::vector<std::string> out_entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out.path())) names.push_back(e.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
    TempDir out;
    RecordingSink sink;
    ConvertState state;
};

// Every coordinate of a decoded geometry, as [lon, lat] pairs.
void each_position(const nlohmann::json& coordinates, const std::function<void(double, double)>& visit) {
    if (coordinates.is_array() && coordinates.size() >= 2 && coordinates[0].is_number()) {
        visit(coordinates[0].get<double>(), coordinates[1].get<double>());
        return;
    }
    for (const auto& part : coordinates) each_position(part, visit);
}

TEST_F(VectorConvert, NaturalEarthKeepsEveryCountryAndItsAttributes) {
    auto result = convert(request(natural_earth()));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->outputPath, (out.path() / "naturalearth_lowres.pmtiles").string());
    EXPECT_EQ(out_entries(), std::vector<std::string>{"naturalearth_lowres.pmtiles"});

    const nlohmann::json archive = decoded(result->outputPath);
    EXPECT_EQ(tile_layers(archive), std::set<std::string>{"naturalearth_lowres"});
    int top = 0;
    for (const auto& tile : archive["features"]) top = std::max(top, tile["properties"]["zoom"].get<int>());
    std::set<std::string> countries;
    for (const auto& tile : archive["features"]) {
        if (tile["properties"]["zoom"].get<int>() != top) continue;
        for (const auto& layer : tile["features"]) {
            for (const auto& feature : layer["features"]) {
                const auto& properties = feature["properties"];
                for (const char* key : {"pop_est", "continent", "name", "iso_a3", "gdp_md_est"}) {
                    EXPECT_TRUE(properties.contains(key)) << key << " in " << properties.dump();
                }
                countries.insert(properties.value("name", ""));
                // Inside the source's extent (-180, -90, 180, 83.65), give or
                // take the tile buffer, into which shapes at the antimeridian
                // are copied from the other side.
                const double buffer = 360.0 / std::pow(2.0, top) / 8;
                each_position(feature["geometry"]["coordinates"], [&](double lon, double lat) {
                    EXPECT_TRUE(std::abs(lon) <= 180 + buffer && lat >= -90 && lat <= 83.65 + buffer)
                        << lon << ", " << lat << " at zoom " << top;
                });
            }
        }
    }
    EXPECT_EQ(countries.size(), 177u) << "at zoom " << top;

    // Progress: the two stages in order, the fraction never going back.
    const std::vector<std::string> stages = sink.stages();
    const auto tiling = std::ranges::find(stages, "Tiling features");
    ASSERT_NE(tiling, stages.end());
    EXPECT_TRUE(std::all_of(stages.begin(), tiling, [](const std::string& s) { return s == "Reading features"; }));
    EXPECT_EQ(stages.back(), "Done");
    const std::vector<double> fractions = sink.fractions();
    EXPECT_TRUE(std::ranges::is_sorted(fractions));
}

TEST_F(VectorConvert, OsmExtractKeepsItsLayersAndALayerLeftOutIsAbsent) {
    const fs::path osm = sample("sample.osm.pbf");
    auto all = convert(request(osm));
    ASSERT_TRUE(all) << all.error();
    const std::set<std::string> layers = tile_layers(decoded(all->outputPath));
    EXPECT_TRUE(layers.contains("points")) << layers.size();
    EXPECT_TRUE(layers.contains("lines"));
    EXPECT_TRUE(layers.contains("multipolygons"));

    ConvertRequest some = request(osm);
    some.layers = std::vector<std::string>{"points", "multipolygons"};
    auto chosen = convert(some);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(tile_layers(decoded(chosen->outputPath)), (std::set<std::string>{"points", "multipolygons"}));

    some.layers = std::vector<std::string>{"points", "roads"};
    auto unknown = convert(some);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "\u201Csample.osm.pbf\u201D has no vector layer \u201Croads\u201D.");
}

// Null values stay absent from their feature and every other value arrives.
TEST_F(VectorConvert, NullsOfAGeoPackageStayNull) {
    auto result = convert(request(sample("test_gpkg_nulls.gpkg")));
    ASSERT_TRUE(result) << result.error();
    const nlohmann::json archive = decoded(result->outputPath);
    std::size_t with_values = 0, without = 0;
    std::set<std::string> seen;
    for (const auto& tile : archive["features"]) {
        if (tile["properties"]["zoom"].get<int>() != 0) continue;
        for (const auto& layer : tile["features"]) {
            EXPECT_EQ(layer["properties"]["layer"], "test_gpkg_nulls");
            for (const auto& feature : layer["features"]) {
                const auto& properties = feature["properties"];
                if (properties.empty()) ++without;
                else ++with_values;
                for (const auto& [key, value] : properties.items()) {
                    EXPECT_FALSE(value.is_null()) << key;
                    seen.insert(key);
                }
            }
        }
    }
    EXPECT_EQ(with_values, 3u);
    EXPECT_EQ(without, 1u);
    EXPECT_TRUE(seen.contains("col_float64"));
    EXPECT_TRUE(seen.contains("col_bool"));
}

// A ZIP of stored entries with their names as given (no conversion) and
// `flags` in every header, as zip tools of other systems write them.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files, std::uint16_t flags) {
    std::string local, central;
    const auto put = [](std::string& to, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    for (const auto& [name, data] : files) {
        const std::uint32_t crc = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const std::uint64_t offset = local.size();
        for (std::string* header : {&local, &central}) {
            const bool in_central = header == &central;
            put(*header, in_central ? 0x02014b50 : 0x04034b50, 4);
            if (in_central) put(*header, 0x031E, 2);  // made on Unix
            put(*header, 20, 2);
            put(*header, flags, 2);
            put(*header, 0, 2);       // stored
            put(*header, 0, 2);       // time
            put(*header, 0x21, 2);    // 1980-01-01
            put(*header, crc, 4);
            put(*header, data.size(), 4);
            put(*header, data.size(), 4);
            put(*header, name.size(), 2);
            put(*header, 0, 2);       // extra
            if (in_central) {
                put(*header, 0, 2 + 2 + 2 + 4);  // comment, disk, internal, external
                put(*header, offset, 4);
            }
            *header += name;
        }
        local += data;
    }
    std::string zip = local + central;
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);
    put(zip, files.size(), 2);
    put(zip, files.size(), 2);
    put(zip, central.size(), 4);
    put(zip, local.size(), 4);
    put(zip, 0, 2);
    return zip;
}

// Formats tippecanoe reads itself and those read through ogr2ogr give the
// same layer; a projected GeoJSON is carried to WGS 84 on the way. Features
// all at one place (a lone point) leave no top zoom to guess, and still
// make an archive; so do features tippecanoe can't read itself.
TEST_F(VectorConvert, MadeFormatsBecomeOneLayerNamedAfterTheirs) {
    TempDir in;
    const fs::path nulls = sample("test_gpkg_nulls.gpkg");
    const fs::path seq = in.path() / "points.geojsons";
    ogr2ogr({"-f", "GeoJSONSeq", seq.string(), nulls.string()});
    const fs::path mercator = in.path() / "mercator.geojson";
    ogr2ogr({"-f", "GeoJSON", "-t_srs", "EPSG:3857", "-lco", "RFC7946=NO", mercator.string(), nulls.string()});
    // The sequence is tiled without GDAL opening it: its layer is still the
    // file's stem, as inspection lists it, and a chosen name is checked.
    const fs::path lone = in.path() / "lone.geojson";
    write_text(lone, R"({"type":"Feature","properties":{"n":1},"geometry":{"type":"Point","coordinates":[2,2]}})");
    const fs::path same = in.path() / "same.geojsons";
    const std::string at_one_place =
        R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[1,3]}})";
    write_text(same, at_one_place + "\n" + at_one_place + "\n");
    // A point without coordinates, which tippecanoe refuses and GDAL reads as empty.
    const fs::path empty_point = in.path() / "empty_point.geojson";
    write_text(empty_point, R"({"type":"FeatureCollection","features":[)"
                            R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[]}},)"
                            R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[1,1]}},)"
                            R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[3,3]}}]})");
    const fs::path empty_seq = in.path() / "empty_seq.geojsons";
    write_text(empty_seq, R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[]}})"
                          "\n" + at_one_place + "\n" +
                          R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[3,1]}})" "\n");
    // Features without geometry in typed layers, which go through FlatGeobuf:
    // tippecanoe's FlatGeobuf reader crashes on them.
    const fs::path blanks = in.path() / "blanks.csv";
    write_text(blanks, "name,lon,lat\nA,,\nB,1,1\nC,3,3\n");
    const fs::path with_null = in.path() / "with_null.geojson";
    write_text(with_null, R"({"type":"FeatureCollection","features":[)"
                          R"({"type":"Feature","properties":{},"geometry":null},)"
                          R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[1,1]}},)"
                          R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[3,3]}}]})");
    const fs::path null_gpkg = in.path() / "null_geometry.gpkg";
    ogr2ogr({"-f", "GPKG", "-nlt", "POINT", "-nln", "null_geometry", null_gpkg.string(), with_null.string()});
    const std::pair<fs::path, std::string> inputs[] = {{seq, "points"},      {mercator, "test_gpkg_nulls"},
                                                       {lone, "lone"},       {same, "same"},
                                                       {empty_point, "empty_point"}, {empty_seq, "empty_seq"},
                                                       {blanks, "blanks"},   {null_gpkg, "null_geometry"}};
    for (const auto& [input, layer] : inputs) {
        SCOPED_TRACE(input.filename().string());
        ConvertRequest chosen = request(input);
        chosen.layers = std::vector<std::string>{layer};
        auto result = convert(chosen);
        ASSERT_TRUE(result) << result.error();
        const nlohmann::json archive = decoded(result->outputPath);
        EXPECT_EQ(tile_layers(archive), std::set<std::string>{layer});
        int top = 0;
        for (const auto& tile : archive["features"]) top = std::max(top, tile["properties"]["zoom"].get<int>());
        for (const auto& tile : archive["features"]) {
            if (tile["properties"]["zoom"].get<int>() != top) continue;
            for (const auto& layer : tile["features"]) {
                for (const auto& feature : layer["features"]) {
                    // Points lie on the tile's grid of 4096 units.
                    const double unit = 360.0 / std::pow(2.0, top) / 4096;
                    each_position(feature["geometry"]["coordinates"], [&](double lon, double lat) {
                        EXPECT_TRUE(lon >= -unit && lon <= 4 + unit && lat >= -unit && lat <= 4 + unit)
                            << lon << ", " << lat << " at zoom " << top;
                    });
                }
            }
        }
        fs::remove(result->outputPath);
    }
    ConvertRequest unknown = request(seq);
    unknown.layers = std::vector<std::string>{"roads"};
    auto refused = convert(unknown);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "\u201Cpoints.geojsons\u201D has no vector layer \u201Croads\u201D.");
}

// A zipped Shapefile whose names hold an accent: written as UTF-8 with or
// without the mark zip tools may leave out (Linux, macOS), or in the DOS code
// page (Windows): its layer keeps its name, on the card and in the tiles.
TEST_F(VectorConvert, ZippedShapefileKeepsItsLayerNameHoweverTheZipSpellsIt) {
    TempDir in;
    const fs::path shp = in.path() / "pays \u00E9.shp";
    ogr2ogr({"-f", "ESRI Shapefile", shp.string(), natural_earth().string()});
    const struct {
        std::string accent;  // "é" as the zip's names spell it
        std::uint16_t flags;
    } cases[] = {{"\xC3\xA9", 0}, {"\xC3\xA9", 0x0800}, {"\x82", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.accent.size()) + " bytes, flags " + std::to_string(c.flags));
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* ext : {"shp", "shx", "dbf", "prj"}) {
            std::ifstream file(in.path() / (std::string("pays \u00E9.") + ext), std::ios::binary);
            files.push_back({"pays " + c.accent + "." + ext, std::string(std::istreambuf_iterator<char>(file), {})});
        }
        const fs::path zip = in.path() / "countries.zip";
        write_text(zip, stored_zip(files, c.flags));
        auto card = inspect_path(real_app(), zip.string());
        ASSERT_TRUE(card) << card.error();
        ASSERT_EQ(card->layers.size(), 1u) << card->validation.message;
        EXPECT_EQ(card->layers[0].name, "pays \u00E9");
        auto result = convert(request(zip));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(tile_layers(decoded(result->outputPath)), std::set<std::string>{"pays \u00E9"});
        fs::remove(result->outputPath);
    }
}

// A Shapefile whose text is Latin-1 while its .cpg names UTF-8, or that names
// no encoding at all (no .cpg, no code page in the .dbf): its text can't be
// read as it says, and is read as Latin-1, every accent kept, and the user
// is told so.
TEST_F(VectorConvert, ShapefileTextInAnotherEncodingThanItNamesIsKept) {
    TempDir in;
    const fs::path shp = in.path() / "countries.shp";
    const fs::path cpg = in.path() / "countries.cpg";
    const fs::path dbf = in.path() / "countries.dbf";
    ogr2ogr({"-f", "ESRI Shapefile", "-lco", "ENCODING=ISO-8859-1", shp.string(), natural_earth().string()});
    const struct {
        const char* what;
        std::optional<std::string> cpg;  // nothing: no .cpg
        bool code_page;                  // the .dbf's language driver byte left as written
        bool told;                       // the result's note says it was read as Latin-1
    } cases[] = {
        {"as written", "ISO-8859-1", true, false},
        {".cpg naming UTF-8", "UTF-8", true, true},
        {"an empty .cpg", "", true, true},
        {"no encoding named", std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(cpg);
        if (c.cpg) write_text(cpg, *c.cpg);
        std::fstream table(dbf, std::ios::in | std::ios::out | std::ios::binary);
        table.seekp(29);
        table.put(c.code_page ? '\x57' : '\0');
        table.close();
        auto result = convert(request(shp));
        ASSERT_TRUE(result) << result.error();
        std::set<std::string> names;
        const nlohmann::json archive = decoded(result->outputPath);
        for (const auto& tile : archive["features"]) {
            for (const auto& layer : tile["features"]) {
                for (const auto& feature : layer["features"]) names.insert(feature["properties"]["name"].get<std::string>());
            }
        }
        EXPECT_TRUE(names.contains("C\u00F4te d'Ivoire"));
        EXPECT_EQ(result->note, c.told ? "\u201Ccountries.shp\u201D's text was read as Latin-1 (ISO-8859-1): it isn't "
                                         "in the encoding the Shapefile names, or it names none."
                                       : "");
        EXPECT_EQ(out_entries(), std::vector<std::string>{"countries.pmtiles"});
        fs::remove(result->outputPath);
    }
}

// Layer names that begin with a hyphen reach GDAL's tools, which would take
// them for options: the only layer of a Shapefile goes unnamed, one of
// several is refused by name, and the others can still be chosen.
TEST_F(VectorConvert, LayerNamesThatLookLikeOptions) {
    TempDir in;
    const fs::path shp = in.path() / "-x.shp";
    ogr2ogr({"-f", "ESRI Shapefile", shp.string(), natural_earth().string()});
    const fs::path kml = in.path() / "two.kml";
    write_text(kml, R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Folder><name>-roads</name><Placemark><LineString><coordinates>10,50 11,51</coordinates></LineString></Placemark></Folder>
<Folder><name>places</name><Placemark><Point><coordinates>10,50</coordinates></Point></Placemark>
<Placemark><Point><coordinates>11,51</coordinates></Point></Placemark></Folder>
</Document></kml>)");
    const struct {
        fs::path input;
        std::optional<std::vector<std::string>> chosen;
        std::string layer;  // in the archive; "" when refused
    } cases[] = {
        {shp, std::nullopt, "-x"},
        {kml, std::nullopt, ""},
        {kml, std::vector<std::string>{"places"}, "places"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.filename().string() + " " + c.layer);
        ConvertRequest job = request(c.input);
        job.layers = c.chosen;
        auto result = convert(job);
        if (c.layer.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "\u201Ctwo.kml\u201D's layer \u201C-roads\u201D begins with a hyphen, which GDAL's "
                                      "tools take for an option: rename the layer to convert it.");
            EXPECT_TRUE(out_entries().empty());
            continue;
        }
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(tile_layers(decoded(result->outputPath)), std::set<std::string>{c.layer});
        fs::remove(result->outputPath);
    }
}

// Cancelled as each stage starts: "cancelled", nothing in the output folder
// and no engine left running.
TEST_F(VectorConvert, CancelInEitherStageLeavesNothing) {
    for (const char* stage : {"Reading features", "Tiling features"}) {
        SCOPED_TRACE(stage);
        RecordingSink cancelling([&](std::string_view, const nlohmann::ordered_json& payload) {
            if (payload.value("stage", "") == stage) cancel_file(state, "vector-job");
        });
        auto result = convert_file(real_app(), cancelling, state, request(natural_earth()));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "cancelled");
        EXPECT_TRUE(out_entries().empty());
        EXPECT_TRUE(live_children().empty());
        EXPECT_FALSE(state.is_cancelled("vector-job"));
    }
}

}  // namespace
}  // namespace orvane::vector_test
