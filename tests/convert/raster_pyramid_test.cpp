// The tile pyramid of raster to PMTiles through the real engines: cut into
// parts it gives the same tiles as rendered in one run; its tiles are
// transparent where the raster has no data; it is named after its input;
// its progress only moves forward; a cancelled run leaves nothing.

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/convert_file.hpp"
#include "convert/pyramid_limit.hpp"
#include "convert/raster_pyramid.hpp"
#include "base/tile_grid.hpp"
#include "convert_support.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "support/pmtiles_reader.hpp"
#include "support/webp_image.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

class Pyramid : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
        if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    }

    // A sample given a new georeference (and optionally nodata) by gdal_translate.
    fs::path georeferenced(const std::string& sample, const std::vector<std::string>& options,
                           const std::string& name) const {
        std::vector<std::string> args = options;
        args.push_back(shared_data(sample).string());
        args.push_back((dir.path() / name).string());
        auto made = run_capture(gdal_bin(app, "gdal_translate"), args, gdal_envs(app));
        if (!made) throw std::runtime_error("gdal_translate: " + made.error());
        return dir.path() / name;
    }

    PmtilesArchive pyramid(const fs::path& input, int workers, int parts,
                           std::vector<ProgressPayload>* events = nullptr) const {
        const std::string tag = std::to_string(workers) + "x" + std::to_string(parts);
        const fs::path target = dir.path() / (input.stem().string() + "." + tag + ".pmtiles");
        const PyramidFiles files{input.string(), input.stem().string(),
                                 dir.path() / (tag + ".parts"), target.string()};
        ProgressRecorder sink;
        ConvertState state;
        StepResult r = run_raster_pyramid(app, sink, state, "job", files, gdal_envs(app), workers, parts);
        if (!r) throw std::runtime_error(input.string() + ": " + r.error());
        EXPECT_FALSE(fs::exists(files.work));
        if (events) *events = sink.progress();
        return read_pmtiles(target);
    }

    AppHandle app{real_resources()};
    TempDir dir;
};

TEST_F(Pyramid, PartsGiveTheTilesOfOneRun) {
    struct Case {
        std::string what;
        fs::path input;
    };
    const Case cases[] = {
        {"rotated RGB with nodata, many tiles", shared_data("geotiff/RGB.byte.tif")},
        {"smaller than one tile", shared_data("geotiff/byte.tif")},
        {"nodata set on a grey raster",
         georeferenced("geotiff/utmsmall.tif", {"-a_nodata", "107"}, "nodata.tif")},
        {"RGBA with its own alpha",
         georeferenced("geotiff/stefan_full_rgba.tif",
                       {"-a_srs", "EPSG:4326", "-a_ullr", "10", "50", "10.2", "49.8"}, "rgba.tif")},
        {"across the antimeridian in EPSG:4326",
         georeferenced("geotiff/rgbsmall.tif",
                       {"-a_srs", "EPSG:4326", "-a_ullr", "170", "10", "190", "-10"}, "am.tif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PmtilesArchive one = pyramid(c.input, 1, 1);
        const PmtilesArchive parts = pyramid(c.input, 3, 7);
        ASSERT_FALSE(one.tiles.empty());
        EXPECT_EQ(parts.min_zoom, one.min_zoom);
        EXPECT_EQ(parts.max_zoom, one.max_zoom);
        std::vector<TileId> a, b;
        for (const auto& [id, _] : one.tiles) a.push_back(id);
        for (const auto& [id, _] : parts.tiles) b.push_back(id);
        EXPECT_EQ(b, a);
        // Every tile is rendered from the same blocks of the same virtual
        // raster, so even the bytes agree.
        EXPECT_TRUE(parts.tiles == one.tiles);
        EXPECT_EQ(parts.tile_type, 4);
    }
}

// The corner of the image's first tile lies outside the rotated image of
// RGB.byte.tif (and in its nodata collar): it is transparent, while the tile
// also holds opaque pixels of the image.
TEST_F(Pyramid, RgbByteBecomesANamedArchiveWithTransparentEdges) {
    ProgressRecorder sink;
    ConvertState state;
    const ConvertRequest request{"job", shared_data("geotiff/RGB.byte.tif").string(), "geotiff",
                                 "pmtiles", dir.path().string(), false};
    auto result = convert_file(app, sink, state, request);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"RGB.byte.pmtiles"});

    const PmtilesArchive a = read_pmtiles(dir.path() / "RGB.byte.pmtiles");
    const auto meta = nlohmann::json::parse(a.metadata);
    EXPECT_EQ(meta.value("name", ""), "RGB.byte");
    EXPECT_EQ(meta.value("description", ""), "RGB.byte");

    int edge_tiles = 0;
    for (const auto& [id, bytes] : a.tiles) {
        if (id.z != a.max_zoom) continue;
        const RgbaImage img = decode_webp(bytes);
        long transparent = 0, opaque = 0;
        for (int i = 0; i < img.width * img.height; ++i) {
            const std::uint8_t alpha = img.pixels[4 * i + 3];
            transparent += alpha == 0;
            opaque += alpha == 255;
        }
        if (transparent > 0 && opaque > 0) ++edge_tiles;
    }
    EXPECT_GT(edge_tiles, 0);
    auto top_left = std::ranges::find_if(a.tiles, [&](const auto& t) { return t.first.z == a.max_zoom; });
    ASSERT_NE(top_left, a.tiles.end());
    const RgbaImage corner = decode_webp(top_left->second);
    EXPECT_EQ(corner.at(0, 0)[3], 0);

    // The bar moves forward only, through the chain's four stages.
    const std::vector<ProgressPayload> events = sink.progress();
    for (std::size_t i = 1; i < events.size(); ++i) {
        EXPECT_GE(events[i].fraction, events[i - 1].fraction) << events[i].stage;
    }
    EXPECT_EQ(stage_sequence(events),
              (std::vector<std::string>{"Reprojecting to Web Mercator", "Rendering tile pyramid",
                                        "Building overviews", "Packing PMTiles", "Done"}));
}

TEST_F(Pyramid, CancelDuringEachStageLeavesNothing) {
    const fs::path input = georeferenced("geotiff/RGB.byte.tif", {"-outsize", "1500", "1500"}, "mid.tif");
    for (const std::string stage :
         {"Reprojecting to Web Mercator", "Rendering tile pyramid", "Building overviews", "Packing PMTiles"}) {
        SCOPED_TRACE(stage);
        const fs::path out = dir.path() / "out";
        fs::create_directories(out);
        ProgressRecorder sink;
        ConvertState state;
        const ConvertRequest request{"job", input.string(), "geotiff", "pmtiles", out.string(), false};
        // The second event of a stage comes from its engines' own output,
        // except for pmtiles, whose bar may print only at its end on an
        // archive this small: it is cancelled as it starts.
        const int at = stage == "Packing PMTiles" ? 1 : 2;
        int seen = 0;
        sink.on_event([&](const ProgressPayload& e) {
            if (e.stage == stage && ++seen == at) cancel_file(state, request.id);
        });
        auto result = convert_file(app, sink, state, request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "cancelled");
        EXPECT_EQ(stage_sequence(sink.progress()).back(), stage);
        EXPECT_TRUE(folder_entries(out).empty());
        fs::remove_all(out);
    }
}

TEST(TileGrid, ZoomAndRanges) {
    // The resolution of each level chooses it; between two levels the nearer in ratio.
    EXPECT_EQ(nearest_zoom(zoom_resolution(12)), 12);
    EXPECT_EQ(nearest_zoom(31.19), 12);
    EXPECT_EQ(nearest_zoom(zoom_resolution(12) * 0.70), 13);
    EXPECT_EQ(nearest_zoom(1e9), 0);
    EXPECT_EQ(nearest_zoom(0.0), -1);

    // Edges on tile boundaries add no column or row.
    const TileRange r{12, 1149, 1747, 1177, 1772};
    EXPECT_EQ(covering_tiles(tile_box(r), 12), r);
    EXPECT_EQ(parent_tiles(r, 11), (TileRange{11, 574, 873, 589, 886}));

    // Parts cover the range exactly once, in rows or pieces of rows.
    for (int parts : {1, 2, 7, 25, 26, 60, 1000}) {
        SCOPED_TRACE(parts);
        std::vector<TileRange> pieces = split_tiles(r, parts);
        EXPECT_LE(static_cast<int>(pieces.size()), parts);
        long long covered = 0;
        for (const TileRange& p : pieces) covered += p.count();
        EXPECT_EQ(covered, r.count());
    }
}

// Ranges past a raster's own detail: up to two levels more are always made,
// further ones only while the whole range stays within the tile limit.
TEST(PyramidLimit, EnlargementPastTheRastersDetail) {
    const double half = 20037508.342789244;
    const MercatorBox world{-half, -half, half, half};
    const MercatorBox city = tile_box(TileRange{14, 8000, 5000, 8150, 5130});  // 19,500 tiles at z14
    const struct {
        const char* what;
        MercatorBox extent;
        int native;
        ZoomSpan zooms;
        int suggested;  // -1: allowed
    } cases[] = {
        {"the world at its own level", world, 1, {0, 1}, -1},
        {"two levels up", world, 1, {0, 3}, -1},
        {"within the limit", world, 1, {0, 7}, -1},     // 21,845 tiles
        {"past it", world, 1, {0, 8}, 7},               // 87,381
        {"far past it", world, 1, {0, 11}, 7},
        {"only the top levels asked", world, 1, {7, 9}, 7},
        {"a city one and two levels up, past the count", city, 14, {10, 16}, -1},
        {"and three", city, 14, {10, 17}, 16},
        {"no enlargement, however many tiles", world, 12, {0, 12}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refused = enlargement_refusal(c.extent, c.native, c.zooms);
        if (c.suggested < 0) {
            EXPECT_EQ(refused, std::nullopt);
            continue;
        }
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->starts_with("the zoom range z" + std::to_string(c.zooms.min) + "\u2013z" +
                                         std::to_string(c.zooms.max) + " would make about "))
            << *refused;
        EXPECT_TRUE(refused->ends_with("choose a highest zoom of z" + std::to_string(c.suggested) + " or lower."))
            << *refused;
        EXPECT_EQ(enlargement_refusal(c.extent, c.native, {c.zooms.min, c.suggested}), std::nullopt);
    }
    EXPECT_EQ(pyramid_tile_count(world, {0, 8}), 87381);
}

}  // namespace
}  // namespace orvane
