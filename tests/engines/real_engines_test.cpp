// The runners with the shipped GDAL tools: their version answer, their
// progress reaching run_step, their own failure texts and a cancelled warp.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engines/gdalinfo_json.hpp"
#include "engines/step_runner.hpp"
#include "script_engines.hpp"
#include "support/recording_sink.hpp"

namespace orvane {
namespace {

using testing::RecordingSink;
using testing::ScriptDir;

const AppHandle kApp{ORVANE_RESOURCES};
const std::filesystem::path kRaster = std::filesystem::path(ORVANE_SHARED_DATA) / "geotiff" / "RGB.byte.tif";

class RealGdal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(gdal_bin(kApp, "gdalinfo"))) {
            GTEST_SKIP() << "GDAL is not installed under " << engine_dir(kApp) << " (scripts/install_engines.sh)";
        }
        // The tools only read their input here, but they get a copy all the same.
        std::filesystem::copy_file(kRaster, input());
    }
    std::filesystem::path input() const { return dir / "input.tif"; }

    ScriptDir dir;
};

TEST_F(RealGdal, GdalinfoAnswersItsVersionThroughRunCapture) {
    auto version = run_capture(gdal_bin(kApp, "gdalinfo"), {"--version"}, gdal_envs(kApp));
    ASSERT_TRUE(version) << version.error();
    EXPECT_TRUE(version->starts_with("GDAL 3.")) << *version;
}

TEST_F(RealGdal, TranslateProgressRisesWithinTheStepsSlice) {
    RecordingSink sink;
    ConvertState state;
    auto result = run_step({sink, state, "cog"}, gdal_bin(kApp, "gdal_translate"),
                           {"-of", "COG", "-co", "COMPRESS=DEFLATE", "-co", "OVERVIEW_RESAMPLING=AVERAGE", "-co",
                            "NUM_THREADS=ALL_CPUS", input().string(), (dir / "out.tif").string()},
                           gdal_envs(kApp), "Writing COG", {0.2, 0.6});
    ASSERT_TRUE(result) << result.error();
    EXPECT_GT(std::filesystem::file_size(dir / "out.tif"), 0u);
    const auto fractions = sink.fractions();
    ASSERT_GE(fractions.size(), 3u) << "start, at least one percentage, end";
    EXPECT_DOUBLE_EQ(fractions.front(), 0.2);
    EXPECT_DOUBLE_EQ(fractions.back(), 0.8);
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GE(fractions[i], fractions[i - 1]);
}

TEST_F(RealGdal, AToolsOwnErrorLineBecomesTheMessage) {
    RecordingSink sink;
    ConvertState state;
    const auto missing = dir / "missing.tif";
    auto result = run_step({sink, state, "bad"}, gdal_bin(kApp, "gdal_translate"),
                           {missing.string(), (dir / "out.tif").string()}, gdal_envs(kApp), "Writing COG",
                           {0.0, 1.0});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "gdal_translate failed: ERROR 4: " + missing.string() + ": No such file or directory");
}

TEST_F(RealGdal, CancellingAWarpAtItsFirstPercentageEndsTheStep) {
    ConvertState state;
    RecordingSink sink([&](std::string_view, const nlohmann::ordered_json& payload) {
        if (payload["fraction"].get<double>() > 0.0) cancel_file(state, "warp");
    });
    auto result = run_step({sink, state, "warp"}, gdal_bin(kApp, "gdalwarp"),
                           {"-t_srs", "EPSG:3857", "-r", "bilinear", "-of", "GTiff", "-overwrite", input().string(),
                            (dir / "warped.tif").string()},
                           gdal_envs(kApp), "Reprojecting", {0.0, 1.0});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
}

// One form for every caller: the parsed reply, or one line saying why not,
// GDAL's own report where it gives one.
TEST_F(RealGdal, GdalinfoJsonAnswersTheReplyOrOneLine) {
    {
        std::ofstream(dir / "text.tif") << "not a raster\n";
    }
    const AppHandle no_engines{dir.path()};
    struct Case {
        const char* label;
        const AppHandle& app;
        std::filesystem::path path;
        const char* error_start;  // nullptr: a reply
    };
    const Case cases[] = {
        {"a raster", kApp, input(), nullptr},
        {"not a raster", kApp, dir / "text.tif", "gdalinfo failed: ERROR 4: "},
        {"no gdalinfo", no_engines, input(), "gdalinfo failed: engine not found: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto reply = gdalinfo_json(c.app, c.path.string(), gdal_envs(c.app));
        if (c.error_start == nullptr) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(reply->at("size").size(), 2u);
            continue;
        }
        ASSERT_FALSE(reply);
        EXPECT_TRUE(reply.error().starts_with(c.error_start)) << reply.error();
        EXPECT_EQ(reply.error().find('\n'), std::string::npos) << reply.error();
    }
}

}  // namespace
}  // namespace orvane
