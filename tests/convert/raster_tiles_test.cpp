// The tiles of raster to PMTiles as the real engines make them: overview
// levels averaged from the level above (close to GDAL's own average of the
// source at every level), colour-table rasters kept to their colours, and
// every encoding and tile size the tile options offer.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "base/tile_grid.hpp"
#include "convert/raster_pyramid.hpp"
#include "convert_support.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "support/pmtiles_reader.hpp"
#include "support/tile_image.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

class RasterTiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    }

    std::string gdal(const std::string& tool, const std::vector<std::string>& args) const {
        auto out = run_capture(gdal_bin(app, tool), args, gdal_envs(app));
        if (!out) throw std::runtime_error(tool + ": " + out.error());
        return *out;
    }

    PmtilesArchive pyramid(const fs::path& input, const RasterTileOptions& tiles, const std::string& tag) const {
        const fs::path target = dir.path() / (tag + ".pmtiles");
        const PyramidFiles files{input.string(), input.stem().string(), dir.path() / (tag + ".parts"), target.string()};
        ProgressRecorder sink;
        ConvertState state;
        PyramidOptions options;
        options.tiles = tiles;
        StepResult r = run_raster_pyramid(app, sink, state, "job", files, gdal_envs(app), 4, 8, options);
        if (!r) throw std::runtime_error(input.string() + ": " + r.error());
        return read_pmtiles(target);
    }

    // The source warped by GDAL with average resampling onto the pixels of
    // the tiles [x0, x1) x [y0, y1) of `zoom`: RGBA, band after band.
    std::vector<std::uint8_t> reference(const fs::path& input, const TileRange& r) const {
        const MercatorBox box = tile_box(r);
        const fs::path raw = dir.path() / ("ref" + std::to_string(r.zoom) + ".raw");
        gdal("gdalwarp", {"-q", "-t_srs", "EPSG:3857", "-r", "average", "-dstalpha", "-te",
                          std::to_string(box.min_x), std::to_string(box.min_y), std::to_string(box.max_x),
                          std::to_string(box.max_y), "-ts", std::to_string(r.columns() * kTileSize),
                          std::to_string(r.rows() * kTileSize), "-of", "ENVI", "-overwrite",
                          input.string(), raw.string()});
        std::ifstream in(raw, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    AppHandle app{real_resources()};
    TempDir dir;
};

TileRange level_range(const PmtilesArchive& a, int zoom) {
    TileRange r{zoom, 1 << 30, 1 << 30, -1, -1};
    for (const auto& [id, _] : a.tiles) {
        if (static_cast<int>(id.z) != zoom) continue;
        r.x0 = std::min<int>(r.x0, id.x);
        r.y0 = std::min<int>(r.y0, id.y);
        r.x1 = std::max<int>(r.x1, id.x + 1);
        r.y1 = std::max<int>(r.y1, id.y + 1);
    }
    return r;
}

// Mean absolute difference of the colour channels over the pixels opaque in
// both the tiles of `zoom` and the reference.
double level_difference(const PmtilesArchive& a, const TileRange& r, const std::vector<std::uint8_t>& ref) {
    const long long width = 1LL * r.columns() * kTileSize, plane = width * r.rows() * kTileSize;
    if (static_cast<long long>(ref.size()) != 4 * plane) throw std::runtime_error("reference has another size");
    double sum = 0.0;
    long long pixels = 0;
    for (const auto& [id, bytes] : a.tiles) {
        if (static_cast<int>(id.z) != r.zoom) continue;
        const RgbaImage img = decode_tile(bytes);
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const long long at = (1LL * (id.y - r.y0) * kTileSize + y) * width + (id.x - r.x0) * kTileSize + x;
                const std::uint8_t* p = img.at(x, y);
                if (p[3] != 255 || ref[3 * plane + at] != 255) continue;
                for (int ch = 0; ch < 3; ++ch) sum += std::abs(p[ch] - ref[ch * plane + at]);
                ++pixels;
            }
        }
    }
    if (pixels == 0) throw std::runtime_error("no pixels to compare");
    return sum / pixels / 3.0;
}

TEST_F(RasterTiles, EveryLevelIsCloseToGdalsAverageOfTheSource) {
    const fs::path input = shared_data("geotiff/RGB.byte.tif");
    RasterTileOptions png;
    png.format = "png";  // lossless, so only the resampling shows
    const PmtilesArchive a = pyramid(input, png, "avg");
    ASSERT_LT(a.min_zoom, a.max_zoom);
    for (int zoom = a.min_zoom; zoom < a.max_zoom; ++zoom) {
        const TileRange r = level_range(a, zoom);
        const double diff = level_difference(a, r, reference(input, r));
        RecordProperty("z" + std::to_string(zoom), std::to_string(diff));
        EXPECT_LE(diff, 3.0) << "zoom " << zoom;
    }
}

TEST_F(RasterTiles, ColourTableRasterKeepsItsColoursAtEveryLevel) {
    const fs::path input = shared_data("geotiff/small_world_pct.tif");
    const auto info = gdalinfo_json(input);
    std::set<std::uint32_t> palette;
    for (const auto& e : info.at("bands").at(0).at("colorTable").at("entries")) {
        palette.insert(e.at(0).get<std::uint32_t>() << 16 | e.at(1).get<std::uint32_t>() << 8 | e.at(2).get<std::uint32_t>());
    }
    RasterTileOptions png;
    png.format = "png";
    const PmtilesArchive a = pyramid(input, png, "pct");
    ASSERT_LT(a.min_zoom, a.max_zoom);
    std::set<int> zooms;
    for (const auto& [id, bytes] : a.tiles) {
        const RgbaImage img = decode_tile(bytes);
        long foreign = 0;
        for (int i = 0; i < img.width * img.height; ++i) {
            const std::uint8_t* p = &img.pixels[4 * i];
            if (p[3] == 255 && !palette.contains(std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2])) ++foreign;
        }
        EXPECT_EQ(foreign, 0) << id.z << "/" << id.x << "/" << id.y;
        zooms.insert(id.z);
    }
    EXPECT_EQ(static_cast<int>(zooms.size()), a.max_zoom - a.min_zoom + 1);
}

TEST_F(RasterTiles, EncodingsAndTileSizes) {
    if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    struct Case {
        std::string format;
        int size;
        TileKind kind;
        int type;  // the archive header's tile type
    };
    const Case cases[] = {
        {"webp", 256, TileKind::webp, 4}, {"webp", 512, TileKind::webp, 4},
        {"png", 256, TileKind::png, 2},   {"png", 512, TileKind::png, 2},
        {"jpeg", 256, TileKind::jpeg, 3}, {"jpeg", 512, TileKind::jpeg, 3},
    };
    const fs::path input = shared_data("geotiff/RGB.byte.tif");
    std::map<int, int> top_zoom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + " " + std::to_string(c.size));
        RasterTileOptions o;
        o.format = c.format;
        o.tileSize = c.size;
        const PmtilesArchive a = pyramid(input, o, c.format + std::to_string(c.size));
        ASSERT_FALSE(a.tiles.empty());
        EXPECT_EQ(a.tile_type, c.type);
        for (const auto& [id, bytes] : a.tiles) {
            ASSERT_EQ(tile_kind(bytes), c.kind) << id.z << "/" << id.x << "/" << id.y;
            ASSERT_EQ(tile_pixel_size(bytes), (PixelSize{c.size, c.size}));
        }
        top_zoom[c.size] = a.max_zoom;
    }
    // A 512-pixel tile holds the pixels of four 256-pixel tiles one level down.
    EXPECT_EQ(top_zoom[512], top_zoom[256] - 1);
}

TEST_F(RasterTiles, JpegFillsTheAreaWithoutDataWithWhite) {
    if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    RasterTileOptions o;
    o.format = "jpeg";
    const PmtilesArchive a = pyramid(shared_data("geotiff/RGB.byte.tif"), o, "white");
    // The first tile of the top level starts outside the rotated image.
    auto first = std::ranges::find_if(a.tiles, [&](const auto& t) { return static_cast<int>(t.first.z) == a.max_zoom; });
    ASSERT_NE(first, a.tiles.end());
    // Decoded by GDAL's own JPEG reader into bands of raw bytes.
    const fs::path jpg = dir.path() / "corner.jpg", raw = dir.path() / "corner.raw";
    std::ofstream(jpg, std::ios::binary) << first->second;
    gdal("gdal_translate", {"-q", "-of", "ENVI", jpg.string(), raw.string()});
    std::ifstream in(raw, std::ios::binary);
    const std::string pixels{std::istreambuf_iterator<char>(in), {}};
    const PixelSize size = tile_pixel_size(first->second);
    const std::size_t plane = 1ULL * size.width * size.height;
    ASSERT_EQ(pixels.size(), 3 * plane);
    for (int band = 0; band < 3; ++band) {
        EXPECT_GE(static_cast<unsigned char>(pixels[band * plane]), 250) << "band " << band;
    }
}

TEST_F(RasterTiles, QualityChangesTheSizeTheRightWay) {
    if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    const fs::path input = shared_data("geotiff/RGB.byte.tif");
    for (const std::string format : {"webp", "jpeg"}) {
        SCOPED_TRACE(format);
        std::map<int, std::size_t> bytes;
        for (const int quality : {20, 90}) {
            RasterTileOptions o;
            o.format = format;
            o.quality = quality;
            const PmtilesArchive a = pyramid(input, o, format + "q" + std::to_string(quality));
            for (const auto& [_, tile] : a.tiles) bytes[quality] += tile.size();
        }
        EXPECT_LT(bytes[20], bytes[90]);
    }
}

// Lossless WebP tiles hold exactly the pixels of the PNG tiles of the same
// pyramid: the same addresses, each a VP8L image, decoded to the same RGBA
// (the colour under transparent pixels included), on every level and on a
// raster with its own alpha and one with a colour table.
TEST_F(RasterTiles, LosslessWebpHoldsThePixelsOfPngTiles) {
    if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    const fs::path rgba = dir.path() / "rgba.tif";
    gdal("gdal_translate", {"-q", "-a_srs", "EPSG:4326", "-a_ullr", "10", "50", "10.2", "49.8",
                            shared_data("geotiff/stefan_full_rgba.tif").string(), rgba.string()});
    for (const fs::path& input : {shared_data("geotiff/RGB.byte.tif"), rgba, shared_data("geotiff/small_world_pct.tif")}) {
        SCOPED_TRACE(input.filename().string());
        RasterTileOptions png, lossless;
        png.format = "png";
        lossless.lossless = true;
        const PmtilesArchive a = pyramid(input, png, input.stem().string() + ".png");
        const PmtilesArchive b = pyramid(input, lossless, input.stem().string() + ".lossless");
        EXPECT_EQ(b.tile_type, 4);
        ASSERT_EQ(b.tiles.size(), a.tiles.size());
        std::set<int> levels;
        for (const auto& [id, bytes] : b.tiles) {
            SCOPED_TRACE(std::to_string(id.z) + "/" + std::to_string(id.x) + "/" + std::to_string(id.y));
            ASSERT_EQ(tile_kind(bytes), TileKind::webp);
            ASSERT_GE(bytes.size(), 16u);
            EXPECT_EQ(bytes.substr(12, 4), "VP8L");
            auto png_tile = a.tiles.find(id);
            ASSERT_NE(png_tile, a.tiles.end());
            const RgbaImage want = decode_png(png_tile->second), got = decode_webp(bytes);
            ASSERT_EQ(got.width, want.width);
            ASSERT_EQ(got.height, want.height);
            EXPECT_TRUE(got.pixels == want.pixels);
            levels.insert(static_cast<int>(id.z));
        }
        EXPECT_GE(levels.size(), 2u);
    }
}

TEST(RasterTileOptionsFault, RefusesWhatCannotBeMade) {
    struct Case {
        RasterTileOptions options;
        bool refused;
    };
    const Case cases[] = {
        {{}, false},
        {{"png", std::nullopt, 512, "nearest"}, false},
        {{"jpeg", 1, 256, "lanczos"}, false},
        {{"gif", std::nullopt, 256, "bilinear"}, true},
        {{"webp", 0, 256, "bilinear"}, true},
        {{"webp", 101, 256, "bilinear"}, true},
        {{"png", 80, 256, "bilinear"}, true},
        {{"webp", std::nullopt, 384, "bilinear"}, true},
        {{"webp", std::nullopt, 256, "mode"}, true},
        {{"webp", std::nullopt, 512, "bilinear", true}, false},
        {{"png", std::nullopt, 256, "bilinear", true}, true},
        {{"jpeg", std::nullopt, 256, "bilinear", true}, true},
        {{"webp", 90, 256, "bilinear", true}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!raster_tile_options_fault(c.options).empty(), c.refused)
            << c.options.format << " " << c.options.tileSize << " " << c.options.resampling;
    }
}

}  // namespace
}  // namespace orvane
