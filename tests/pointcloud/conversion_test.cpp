// Point clouds through convert_file with the real script: the .3tz is placed
// where the cloud is, packed and indexed, holds every point once, carries
// colours exactly when the file has them, and progress runs in order.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <future>

#include "archive_check.hpp"
#include "convert/convert_file.hpp"
#include "engines/step_runner.hpp"
#include "inspect/inspect_path.hpp"
#include "pointcloud/pointcloud_args.hpp"
#include "pointcloud_support.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "tilesets/discover.hpp"
#include "zip/file.hpp"
#include "zip/reader.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Tiles {
    std::uint64_t points = 0;  // as a viewer draws them: a refined REPLACE tile's own points are not
    std::uint64_t tiles = 0;
    std::uint64_t coloured_tiles = 0;
};

std::uint32_t le32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

// A .pnts tile's feature table.
json feature_table(const zip::Reader& archive, const std::string& name) {
    const zip::Entry* entry = archive.find(name);
    if (entry == nullptr) throw std::runtime_error("no entry " + name);
    const std::string bytes = archive.read(*entry, 1 << 28).value();
    if (bytes.size() < 28 || bytes.compare(0, 4, "pnts") != 0) throw std::runtime_error(name + " is no pnts");
    return json::parse(bytes.substr(28, le32(bytes, 12)));
}

void count_tiles(const zip::Reader& archive, const json& tile, const std::string& refine, Tiles& tiles) {
    const std::string own = tile.value("refine", refine);
    const bool has_children = tile.contains("children") && !tile["children"].empty();
    if (tile.contains("content")) {
        const json table = feature_table(archive, tile["content"]["uri"].get<std::string>());
        ++tiles.tiles;
        tiles.coloured_tiles += table.contains("RGB");
        if (!(own == "REPLACE" && has_children)) tiles.points += table["POINTS_LENGTH"].get<std::uint64_t>();
    }
    if (has_children) {
        for (const json& child : tile["children"]) count_tiles(archive, child, own, tiles);
    }
}

Tiles read_tiles(const fs::path& archive_path) {
    auto archive = zip::Reader::read(zip::open_file(archive_path).value()).value();
    const json root = json::parse(archive.read(*archive.find("tileset.json"), 1 << 28).value());
    Tiles tiles;
    count_tiles(archive, root["root"], root["root"].value("refine", "ADD"), tiles);
    return tiles;
}

std::vector<std::string> entry_names(const fs::path& archive_path) {
    auto archive = zip::Reader::read(zip::open_file(archive_path).value()).value();
    std::vector<std::string> names;
    for (const auto& e : archive.entries()) {
        if (e.name != tilesets::kIndexName) names.push_back(e.name);
    }
    return names;
}

// Metres between two places on the WGS 84 ellipsoid's surface.
double metres_between(LonLat a, LonLat b) {
    auto ecef = [](LonLat p) {
        constexpr double a_axis = 6378137.0, e2 = 6.69437999014e-3, deg = M_PI / 180;
        const double lat = p.latitude * deg, lon = p.longitude * deg;
        const double n = a_axis / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
        return std::array{n * std::cos(lat) * std::cos(lon), n * std::cos(lat) * std::sin(lon),
                          n * (1 - e2) * std::sin(lat)};
    };
    const auto p = ecef(a), q = ecef(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

struct Conversion {
    std::expected<ConvertResult, std::string> result;
    std::vector<std::string> stages;
    std::vector<double> fractions;
};

Conversion convert(const fs::path& input, const fs::path& out_dir, const std::string& kind) {
    RecordingSink sink;
    ConvertState state;
    Conversion c{convert_file(real_app(), sink, state,
                              {"pc", input.string(), kind, "3tz", out_dir.string(), false}),
                 sink.stages(), sink.fractions()};
    return c;
}

TEST(PointCloudConversion, PlacedPackedAndEveryPointOnce) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    const struct {
        const char* sample;
        bool coloured;
    } cases[] = {
        {"autzen-utm.las", true},    // LAS 1.2 in UTM
        {"epsg_4326.las", false},    // geographic: longitude in X whatever the axis order says
        {"append-bug.laz", true},    // LAZ 1.4 with colours, read in forked workers
        {"1_4_w_evlr.laz", false},   // LAZ with its WKT and an extended record
    };
    const TempDir dir;
    std::vector<std::future<Conversion>> runs;
    for (const auto& c : cases) {
        const fs::path out = dir.path() / c.sample;
        fs::create_directory(out);
        const std::string kind = fs::path(c.sample).extension().string().substr(1);
        runs.push_back(std::async(std::launch::async, convert, las_sample(c.sample), out, kind));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.sample);
        const Conversion run = runs[i].get();
        ASSERT_TRUE(run.result) << run.result.error();
        const fs::path archive = dir.path() / c.sample / (fs::path(c.sample).stem().string() + ".3tz");
        EXPECT_EQ(run.result->outputPath, archive.string());
        EXPECT_EQ(run.result->outputBytes, fs::file_size(archive));
        // Nothing but the archive is left in the output folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), fs::directory_iterator()), 1);

        const auto names = entry_names(archive);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), "tileset.json");
        tilesets::testing::check_3tz(archive, names, true);

        const auto reply = run_capture(py3d_python(real_app()),
                                       pointcloud_args(real_app(), {"inspect", las_sample(c.sample).string()}),
                                       py3d_envs());
        ASSERT_TRUE(reply) << reply.error();
        const json facts = json::parse(*reply);
        const auto packed = tilesets::discover(archive);
        ASSERT_TRUE(packed) << packed.error();
        ASSERT_TRUE(packed->location) << "the tileset is not placed on the globe";
        const LonLat inspected{facts["lonlat"][0].get<double>(), facts["lonlat"][1].get<double>()};
        EXPECT_LT(metres_between(*packed->location, inspected), 100.0)
            << packed->location->longitude << ", " << packed->location->latitude;

        const Tiles tiles = read_tiles(archive);
        EXPECT_EQ(tiles.points, facts["points"].get<std::uint64_t>());
        EXPECT_EQ(tiles.coloured_tiles, c.coloured ? tiles.tiles : 0u);

        // Progress: the tiling phases in order, fractions never going back.
        const auto at = [&](const std::string& stage) {
            return std::find(run.stages.begin(), run.stages.end(), stage) - run.stages.begin();
        };
        EXPECT_EQ(run.stages.front(), "Reading points");
        EXPECT_LT(at("Reading points"), at("Tiling points"));
        EXPECT_LT(at("Tiling points"), at("Writing 3D Tiles"));
        EXPECT_LT(at("Writing 3D Tiles"), at("Packing tiles"));
        EXPECT_LT(at("Packing tiles"), at("Writing index"));
        EXPECT_EQ(run.stages.back(), "Done");
        EXPECT_TRUE(std::is_sorted(run.fractions.begin(), run.fractions.end()));
    }
}

// The script's own refusals end the job with its sentence after the
// runner's prefix, and leave nothing behind.
TEST(PointCloudConversion, CloudsThatCannotBeTiledFailWithTheirReason) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    const struct {
        const char* sample;
        std::string error;
    } cases[] = {
        {"ripple.las", "point-cloud tiler failed: error: \u201Cripple.las\u201D has no coordinate system"},
        {"no-points.las", "point-cloud tiler failed: error: \u201Cno-points.las\u201D has no points"},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        const Conversion run = convert(las_sample(c.sample), dir.path(), "las");
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error(), c.error);
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// A cloud in a folder, and under a name, that are not UTF-8: the script gets
// the bytes, and the path it prints in a warning does not cut its output off.
TEST(PointCloudConversion, FolderAndNameThatAreNotUtf8) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    const TempDir dir;
    const fs::path folder = dir.path() / "caf\xE9";
    fs::create_directories(folder);
    fs::copy_file(las_sample("autzen-utm.las"), folder / "n\xE9.las");
    const auto inspected = inspect_path(real_app(), (folder / "n\xE9.las").string());
    ASSERT_TRUE(inspected) << inspected.error();
    EXPECT_EQ(inspected->validation.code, "ok") << inspected->validation.message;
    const Conversion run = convert(folder / "n\xE9.las", folder, "las");
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_EQ(run.result->outputPath, dir.path().string() + "/caf\uFFFD/tileset.3tz");
    EXPECT_TRUE(tilesets::discover(folder / "tileset.3tz"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// simple.las has no coordinate system records; given EPSG:2992 it is placed
// where pyproj puts the centre of its header's bounds in that system.
TEST(PointCloudConversion, AssignedCrsPlacesACloudWithoutOne) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    const fs::path input = las_sample("simple.las");
    auto bare = inspect_path(real_app(), input.string());
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->validation.code, "no_crs");
    auto placed = inspect_path(real_app(), input.string(), "EPSG:2992");
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(placed->validation.code, "ok");
    EXPECT_EQ(placed->epsg, 2992u);
    EXPECT_TRUE(placed->note.starts_with("Coordinate system assigned: EPSG:2992")) << placed->note;
    auto unknown = inspect_path(real_app(), input.string(), "EPSG:999999");
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_NE(unknown->validation.message.find("unknown coordinate system: EPSG:999999"), std::string::npos)
        << unknown->validation.message;

    const TempDir dir;
    ConvertRequest request{"pc", input.string(), "las", "3tz", dir.path().string(), false};
    request.assignCrs = "EPSG:2992";
    RecordingSink sink;
    ConvertState state;
    auto done = convert_file(real_app(), sink, state, request);
    ASSERT_TRUE(done) << done.error();
    const auto packed = tilesets::discover(done->outputPath);
    ASSERT_TRUE(packed) << packed.error();
    ASSERT_TRUE(packed->location);

    const char* centre_script =
        "import sys, laspy, pyproj\n"
        "h = laspy.open(sys.argv[1]).header\n"
        "x, y = [(a + b) / 2 for a, b in zip(h.mins[:2], h.maxs[:2])]\n"
        "t = pyproj.Transformer.from_crs('EPSG:2992', 'EPSG:4326', always_xy=True)\n"
        "print('%.9f %.9f' % t.transform(x, y))\n";
    auto centre = run_capture(py3d_python(real_app()), {"-c", centre_script, input.string()}, py3d_envs());
    ASSERT_TRUE(centre) << centre.error();
    LonLat want{};
    ASSERT_EQ(std::sscanf(centre->c_str(), "%lf %lf", &want.longitude, &want.latitude), 2) << *centre;
    EXPECT_LT(metres_between(*packed->location, want), 100.0)
        << packed->location->longitude << ", " << packed->location->latitude;
}

}  // namespace
}  // namespace orvane::testing
