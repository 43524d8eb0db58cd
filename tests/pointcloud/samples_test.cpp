// Every sample cloud inspected by the point-cloud script, against what laspy
// and pyproj read from the same files in a separate run; fixtures patched
// from the samples for the replies a cloud without a usable place gives.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <future>
#include <map>
#include <optional>

#include "engines/step_runner.hpp"
#include "inspect/location_text.hpp"
#include "inspect/pointcloud_inspect.hpp"
#include "pointcloud/pointcloud_args.hpp"
#include "pointcloud_support.hpp"
#include "support/temp_dir.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The facts read independently: the header through laspy, the coordinate
// system through laspy's parser, the centre of the bounds through pyproj.
constexpr const char* kIndependentRead = R"(
import json, math, os, sys
import laspy, pyproj
facts = {}
for path in sys.argv[1:]:
    with laspy.open(path) as f:
        h = f.header
        one = {"points": h.point_count, "version": str(h.version), "hasRgb": "red" in list(h.point_format.dimension_names)}
        try:
            crs = h.parse_crs()
        except Exception:
            crs = None
        if crs is not None:
            one["crsName"] = crs.name
            one["epsg"] = crs.to_epsg()
            centre = [(low + high) / 2 for low, high in zip(h.mins, h.maxs)]
            lon, lat = pyproj.Transformer.from_crs(crs, 4326, always_xy=True).transform(*centre)[:2]
            if math.isfinite(lon) and math.isfinite(lat):
                one["lonlat"] = [lon, lat]
            one["geocentric"] = crs.is_geocentric
            if not crs.is_geocentric:
                to_degrees = pyproj.Transformer.from_crs(crs, 4326, always_xy=True)
                one["corners"] = [list(to_degrees.transform(x, y)[:2]) for x in (h.mins[0], h.maxs[0])
                                  for y in (h.mins[1], h.maxs[1])]
    facts[os.path.basename(path)] = one
print(json.dumps(facts))
)";

json independent_facts(const std::vector<fs::path>& files) {
    std::vector<std::string> args = {"-I", "-c", kIndependentRead};
    for (const auto& f : files) args.push_back(f.string());
    auto out = run_capture(py3d_python(real_app()), args, py3d_envs());
    if (!out) throw std::runtime_error("independent read failed: " + out.error());
    return json::parse(*out);
}

std::expected<std::string, std::string> script_inspect(const fs::path& file) {
    return run_capture(py3d_python(real_app()), pointcloud_args(real_app(), {"inspect", file.string()}),
                       py3d_envs());
}

// The script's replies, a few runs at a time.
std::map<std::string, std::expected<std::string, std::string>> script_replies(
    const std::vector<fs::path>& files) {
    std::map<std::string, std::expected<std::string, std::string>> replies;
    constexpr std::size_t kAtOnce = 4;
    for (std::size_t first = 0; first < files.size(); first += kAtOnce) {
        std::vector<std::future<std::expected<std::string, std::string>>> runs;
        for (std::size_t i = first; i < std::min(files.size(), first + kAtOnce); ++i) {
            runs.push_back(std::async(std::launch::async, script_inspect, files[i]));
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            replies.emplace(files[first + i].filename().string(), runs[i].get());
        }
    }
    return replies;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string no_crs_message(const std::string& name) {
    return "\u201C" + name +
           "\u201D has no coordinate system, so Orvane can't place it on the globe. Re-export it "
           "with its CRS (e.g. in CloudCompare, PDAL or LAStools).";
}

std::string detail_of(const json& facts, const std::string& ext) {
    std::string count = std::to_string(facts["points"].get<std::uint64_t>());
    for (int at = static_cast<int>(count.size()) - 3; at > 0; at -= 3) count.insert(at, ",");
    return count + " points \u00B7 " + ext + " " + facts["version"].get<std::string>() +
           (facts["hasRgb"].get<bool>() ? " \u00B7 RGB" : "");
}

TEST(PointCloudSamples, InspectedLikeLaspyAndPyprojReadThem) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    // Verdict and point count as the samples' sources describe them.
    const struct {
        const char* name;
        const char* code;
        std::uint64_t points;
    } samples[] = {
        {"1.0_0.las", "ok", 1},
        {"1.0_1.las", "ok", 1},
        {"1.1_0.las", "ok", 1},
        {"1.2_2.las", "ok", 1},
        {"simple1_1.las", "no_crs", 1065},
        {"simple.las", "no_crs", 1065},
        {"simple.laz", "no_crs", 1065},
        {"simple-laszip-compressor-version-1.2r0.laz", "no_crs", 1065},
        {"autzen-utm.las", "ok", 1065},
        {"autzen-dd.las", "ok", 1065},
        {"epsg_4326.las", "ok", 5380},
        {"autzen_trim.laz", "ok", 110000},  // user-defined GeoTIFF keys, but a WKT record too
        {"ripple.las", "no_crs", 10201},
        {"with_srs_3857.las", "ok", 1247},
        {"with_srs_3950.las", "ok", 1247},
        {"without_srs.las", "no_crs", 10},             // empty GeoTIFF records
        {"1.2-empty-geotiff-vlrs.las", "no_crs", 43},  // empty GeoTIFF records
        {"no-points.las", "unsupported", 0},
        {"simple1_3.las", "no_crs", 999},  // GeoTIFF keys without an EPSG code
        {"vegetation_1_3.las", "no_crs", 10683},
        {"test1_4.las", "ok", 1000},
        {"1_4_w_evlr.laz", "ok", 1000},
        {"wontcompress3.las", "ok", 1000},
        {"file_with_both_wkt_and_geotiff_vlrs.las", "ok", 25408},
        {"simple1_4.las", "ok", 22600},
        {"simple.copc.laz", "ok", 1065},
        {"append-bug.laz", "ok", 37805},
        {"las_with_several_extra_byte_bloc.laz", "ok", 697721},
        {"fullwave.laz", "ok", 10750},
        {"extrabytes.las", "no_crs", 1065},
        {"unregistered_extra_bytes.las", "no_crs", 4},
        {"stacked_points.las", "no_crs", 20002},
        {"lone-star.copc.laz", "ok", 518862},  // COPC with a geocentric WKT
    };
    std::vector<fs::path> files;
    for (const auto& s : samples) files.push_back(las_sample(s.name));
    std::size_t on_disk = 0;
    for (const auto& entry : fs::directory_iterator(las_sample(""))) on_disk += entry.is_regular_file();
    EXPECT_EQ(on_disk, files.size()) << "a sample in ../shared/data/las is missing from the table";

    const json independent = independent_facts(files);
    const auto replies = script_replies(files);
    for (const auto& s : samples) {
        SCOPED_TRACE(s.name);
        const std::string name = s.name;
        const std::string ext = fs::path(name).extension() == ".las" ? "las" : "laz";
        const json& facts = independent.at(name);
        const auto& reply = replies.at(name);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        const json got = json::parse(*reply);

        EXPECT_FALSE(got.contains("error")) << *reply;
        EXPECT_EQ(facts["points"], s.points);
        EXPECT_EQ(got.value("points", -1), facts["points"]);
        EXPECT_EQ(got.value("version", ""), facts["version"]);
        EXPECT_EQ(got.value("hasRgb", !facts["hasRgb"].get<bool>()), facts["hasRgb"]);
        EXPECT_EQ(got.value("crsName", "?"), facts.value("crsName", ""));
        if (facts.contains("epsg") && !facts["epsg"].is_null()) {
            EXPECT_EQ(got.value("epsg", 0), facts["epsg"]);
        } else {
            EXPECT_FALSE(got.contains("epsg"));
        }
        if (facts.contains("lonlat")) {
            ASSERT_TRUE(got.contains("lonlat")) << *reply;
            EXPECT_NEAR(got["lonlat"][0].get<double>(), facts["lonlat"][0].get<double>(), 1e-6);
            EXPECT_NEAR(got["lonlat"][1].get<double>(), facts["lonlat"][1].get<double>(), 1e-6);
        } else {
            EXPECT_FALSE(got.contains("lonlat")) << *reply;
        }
        // The bounds in degrees hold the centre and the header's corners;
        // bounds off the globe (simple1_4.las reaches 226° E) are left out.
        bool bounded = facts.contains("lonlat") && !facts.value("geocentric", false);
        for (const json& p : bounded ? facts["corners"] : json::array()) {
            bounded = bounded && std::abs(p[0].get<double>()) <= 180 && std::abs(p[1].get<double>()) <= 90;
        }
        ASSERT_EQ(got.contains("lonlatBounds"), bounded) << *reply;
        if (bounded) {
            const json& b = got["lonlatBounds"];
            ASSERT_EQ(b.size(), 4u) << *reply;
            json points = facts["corners"];
            points.push_back(facts["lonlat"]);
            for (const json& p : points) {
                const double lon = p[0].get<double>(), lat = p[1].get<double>();
                EXPECT_TRUE(b[0].get<double>() - 1e-9 <= lon && lon <= b[2].get<double>() + 1e-9) << p << " in " << b;
                EXPECT_TRUE(b[1].get<double>() - 1e-9 <= lat && lat <= b[3].get<double>() + 1e-9) << p << " in " << b;
            }
        }

        const InspectResult named = pointcloud_result(reply, las_sample(name).string(), ext, 1);
        EXPECT_EQ(named.validation.code, s.code) << named.validation.message;
        EXPECT_EQ(named.detail, detail_of(facts, ext == "las" ? "LAS" : "LAZ"));
        if (std::string(s.code) == "ok") {
            EXPECT_EQ(named.crsName, named_location(facts["crsName"].get<std::string>(),
                                                    got["lonlat"][1].get<double>(),
                                                    got["lonlat"][0].get<double>()));
            EXPECT_EQ(named.outputs, std::vector<std::string>{"3tz"});
        } else if (std::string(s.code) == "no_crs") {
            EXPECT_EQ(named.validation.message, no_crs_message(name));
        } else {
            EXPECT_EQ(named.validation.message, "\u201C" + name + "\u201D has no points.");
        }
    }
}

// Clouds the script can read but not place, and files it cannot read: every
// reply is strict JSON (no NaN or Infinity) and becomes the card's sentence.
TEST(PointCloudSamples, UnplaceableAndUnreadableFiles) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    const TempDir dir;
    auto copy = [&](const std::string& sample, const std::string& as) {
        const fs::path to = dir.path() / as;
        fs::copy_file(las_sample(sample), to);
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
        return to;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto not_placed = [](const std::string& name, const std::string& crs) {
        return invalid("no_crs", "\u201C" + name + "\u201D uses a coordinate system (" + crs +
                                     ") that couldn't be converted to latitude/longitude.");
    };
    auto unreadable = [](const std::string& why) {
        return invalid("unsupported", "Couldn't read this point cloud: " + why);
    };

    const fs::path infinite = copy("autzen-utm.las", "infinite.las");
    patch_double(infinite, kMaxX, inf);
    const fs::path not_a_number = copy("autzen-utm.las", "nan.las");
    patch_double(not_a_number, kMinY, nan);
    const fs::path east_of_everything = copy("epsg_4326.las", "lon500.las");
    patch_double(east_of_everything, kMinX, 500);
    patch_double(east_of_everything, kMaxX, 500);
    const fs::path beyond_the_pole = copy("autzen-dd.las", "lat95.las");
    patch_double(beyond_the_pole, kMinY, 95);
    patch_double(beyond_the_pole, kMaxY, 95);
    // Without its WKT record only the user-defined GeoTIFF keys are left.
    const fs::path user_defined = copy("autzen_trim.laz", "user-defined.laz");
    ASSERT_GE(rename_records(user_defined, 2112, 2113), 1);
    const fs::path text = dir.path() / "notes.las";
    std::ofstream(text) << "these are not points\n";
    const fs::path truncated = dir.path() / "truncated.las";
    std::ofstream(truncated) << read_bytes(las_sample("simple.las")).substr(0, 150);

    const struct {
        fs::path file;
        Validation expected;
    } cases[] = {
        {infinite, not_placed("infinite.las", "NAD83 / UTM zone 10N")},
        {not_a_number, not_placed("nan.las", "NAD83 / UTM zone 10N")},
        {east_of_everything, not_placed("lon500.las", "WGS 84")},
        {beyond_the_pole, not_placed("lat95.las", "WGS 84")},
        {user_defined, invalid("no_crs", no_crs_message("user-defined.laz"))},
        {text, unreadable("\u201Cnotes.las\u201D is not a LAS/LAZ file: it does not start with \u201CLASF\u201D")},
        {truncated, unreadable("\u201Ctruncated.las\u201D is damaged: its header is cut short: the file has only "
                               "150 bytes")},
        {dir.path() / "missing.las", unreadable("cannot open the file: No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const auto reply = script_inspect(c.file);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_FALSE(json::parse(*reply, nullptr, false).is_discarded()) << "not strict JSON: " << *reply;
        const InspectResult result = pointcloud_result(reply, c.file.string(), "las", 1);
        EXPECT_EQ(result.validation.code, c.expected.code);
        EXPECT_EQ(result.validation.message, c.expected.message);
    }
}

// A relative path that starts with "-" names a file, not an option.
TEST(PointCloudSamples, PathStartingWithADashIsAFile) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    const TempDir dir;
    fs::copy_file(las_sample("autzen-utm.las"), dir.path() / "-v.las");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const InspectResult result = inspect_pointcloud(real_app(), "-v.las", "las", 1);
    fs::current_path(before);
    EXPECT_EQ(result.validation, ok());
    EXPECT_EQ(result.detail, "1,065 points \u00B7 LAS 1.2 \u00B7 RGB");
}

}  // namespace
}  // namespace orvane::testing
