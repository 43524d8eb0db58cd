// The installed point-cloud venv, started as the application starts it
// (-I -u, the Python environment), through a symlinked resource folder.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "base/app_handle.hpp"
#include "engine_fixture.hpp"
#include "engine_process.hpp"

namespace orvane::engines_test {
namespace {

// Imports what the point-cloud script needs, decodes a LAZ file with lazrs
// and compares it with the same points stored uncompressed, and projects one
// point with pyproj (whose database ships inside its wheel).
constexpr const char* probe_script = R"(
import json, sys
import numpy, py3dtiles, laspy, lazrs, pyproj
las = laspy.read(sys.argv[1])
laz = laspy.read(sys.argv[2], laz_backend=laspy.LazBackend.Lazrs)
x, y = pyproj.Transformer.from_crs(4326, 3857, always_xy=True).transform(10.0, 50.0)
print(json.dumps({
    "prefix": sys.prefix,
    "isolated": sys.flags.isolated,
    "points": int(laz.header.point_count),
    "same_points": bool(len(las.points) == len(laz.points) and numpy.array_equal(las.X, laz.X)
                        and numpy.array_equal(las.Y, laz.Y) and numpy.array_equal(las.Z, laz.Z)),
    "x": x, "y": y,
}))
)";

TEST(PointCloudVenv, RunsIsolatedThroughALinkWithItsPackages) {
    const ScratchDir scratch;
    const std::filesystem::path link = scratch / "resources link";
    std::filesystem::create_directory_symlink(resources(), link);
    // A package on PYTHONPATH that would break the import if -I let it in.
    std::filesystem::create_directory(scratch / "shadow");
    std::ofstream(scratch / "shadow" / "numpy.py") << "raise ImportError('PYTHONPATH was used')\n";

    Envs envs = py3d_envs();
    envs.emplace_back("PYTHONPATH", (scratch / "shadow").string());
    const AppHandle through_link(link);
    const Finished run = run_engine(py3d_python(through_link),
                                    {"-I", "-u", "-c", probe_script, shared_data("las/simple.las").string(),
                                     shared_data("las/simple.laz").string()},
                                    envs, scratch.path());
    ASSERT_TRUE(run.ok()) << run.describe();
    const auto probe = nlohmann::json::parse(run.out);
    EXPECT_EQ(probe["prefix"], (link / "binaries" / "py3d").string()) << "venv not recognised through the link";
    EXPECT_EQ(probe["isolated"], 1);
    EXPECT_GT(probe["points"].get<int>(), 0);
    EXPECT_TRUE(probe["same_points"].get<bool>());
    EXPECT_NEAR(probe["x"].get<double>(), 1113194.91, 0.1);
    EXPECT_NEAR(probe["y"].get<double>(), 6446275.84, 0.1);
}

}  // namespace
}  // namespace orvane::engines_test
