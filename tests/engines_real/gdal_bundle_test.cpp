// The installed GDAL bundle: its version, drivers and launchers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>

#include "base/app_handle.hpp"
#include "engine_fixture.hpp"
#include "engine_process.hpp"

namespace orvane::engines_test {
namespace {

bool lists_driver(const std::string& formats, const std::string& driver) {
    std::istringstream lines(formats);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, std::regex("^\\s*" + driver + " +-"))) return true;
    }
    return false;
}

TEST(GdalBundle, VersionIsAtLeast3_8) {
    const Finished run = run_engine(gdal_tool("gdalinfo"), {"--version"}, gdal_env());
    ASSERT_TRUE(run.ok()) << run.describe();
    std::smatch version;
    ASSERT_TRUE(std::regex_search(run.out, version, std::regex("^GDAL (\\d+)\\.(\\d+)"))) << run.out;
    const int major = std::stoi(version[1]);
    const int minor = std::stoi(version[2]);
    EXPECT_TRUE(major > 3 || (major == 3 && minor >= 8)) << run.out;
}

TEST(GdalBundle, ListsTheDriversTheConversionsNeed) {
    const Finished run = run_engine(gdal_tool("gdalinfo"), {"--formats"}, gdal_env());
    ASSERT_TRUE(run.ok()) << run.describe();
    for (const char* driver : {"GTiff", "COG", "MBTiles", "WEBP", "ESRIC"}) {
        EXPECT_TRUE(lists_driver(run.out, driver)) << driver << " missing from\n" << run.out;
    }
}

TEST(GdalBundle, ReadsATpkxPackage) {
    const Finished run =
        run_engine(gdal_tool("gdalinfo"), {"-json", shared_data("tpkx/Usa_lod5.tpkx").string()}, gdal_env());
    ASSERT_TRUE(run.ok()) << run.describe();
    const auto info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info.value("driverShortName", ""), "ESRIC");
    EXPECT_FALSE(info["coordinateSystem"].value("wkt", "").empty());
}

// Every launcher must find its bundle from its own location: started from an
// unrelated working folder, through a symlink to the resource folder whose
// path has spaces in it, as build/share/orvane-tile-converter is a symlink.
// gdalinfo keeps its standard output (it carries JSON); the conversion tools
// send theirs to standard error, where the caller reads progress.
TEST(GdalBundle, LaunchersWorkThroughALinkFromAnyFolder) {
    const ScratchDir scratch;
    const std::filesystem::path link = scratch / "resources link";
    std::filesystem::create_directory_symlink(resources(), link);
    std::filesystem::create_directory(scratch / "some folder");
    struct Case {
        const char* tool;
        bool output_on_stdout;
    };
    for (const Case& c : {Case{"gdalinfo", true}, Case{"gdal_translate", false}, Case{"gdalwarp", false},
                          Case{"gdaladdo", false}, Case{"ogrinfo", true}, Case{"ogr2ogr", false}}) {
        SCOPED_TRACE(c.tool);
        const AppHandle through_link(link);
        const Finished run = run_engine(gdal_bin(through_link, c.tool), {"--version"},
                                        gdal_envs(through_link), scratch / "some folder");
        ASSERT_TRUE(run.ok()) << run.describe();
        const std::string& expected = c.output_on_stdout ? run.out : run.err;
        const std::string& other = c.output_on_stdout ? run.err : run.out;
        EXPECT_NE(expected.find("GDAL 3."), std::string::npos) << run.describe();
        EXPECT_EQ(other, "") << run.describe();
    }
}

// tippecanoe and its companions come from a newer Debian than the host's
// C++ library: they start only with the bundle's own loader and libraries.
TEST(GdalBundle, TippecanoeStartsWithTheBundlesLibraries) {
    const AppHandle app(resources());
    const Finished version = run_engine(gdal_bin(app, "tippecanoe"), {"--version"}, gdal_envs(app));
    ASSERT_TRUE(version.ok()) << version.describe();
    EXPECT_NE(version.err.find("tippecanoe v2."), std::string::npos) << version.describe();
    // The companions know no --version: their usage text shows they started.
    for (const char* tool : {"tile-join", "tippecanoe-decode"}) {
        SCOPED_TRACE(tool);
        const Finished run = run_engine(gdal_bin(app, tool), {"--version"}, gdal_envs(app));
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.describe();
    }
}

}  // namespace
}  // namespace orvane::engines_test
