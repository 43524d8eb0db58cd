#include "engines/engine_paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engines/child_process.hpp"
#include "engines/step_runner.hpp"
#include "env_guard.hpp"
#include "script_engines.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using testing::EnvGuard;
using testing::ScriptDir;

const AppHandle kApp{"/opt/orvane/share"};

std::string value_of(const Envs& envs, const std::string& name) {
    for (const auto& [n, v] : envs) if (n == name) return v;
    return "<unset>";
}

TEST(EnginePaths, LayOutEveryEngineUnderTheResourceDirectory) {
    EXPECT_EQ(engine_dir(kApp), "/opt/orvane/share/binaries");
    EXPECT_EQ(gdal_bin(kApp, "gdalwarp"), "/opt/orvane/share/binaries/gdal/bin/gdalwarp");
    EXPECT_EQ(pmtiles_bin(kApp), "/opt/orvane/share/binaries/pmtiles");
    EXPECT_EQ(py3d_python(kApp), "/opt/orvane/share/binaries/py3d/bin/python3");
}

TEST(GdalEnvs, NamesDataFoldersInOrderWithProjUnderBothNames) {
    EnvGuard library("LD_LIBRARY_PATH", std::nullopt);
    const Envs envs = gdal_envs(kApp);
    const Envs expected = {
        {"PROJ_DATA", "/opt/orvane/share/binaries/gdal/share/proj"},
        {"PROJ_LIB", "/opt/orvane/share/binaries/gdal/share/proj"},
        {"GDAL_DATA", "/opt/orvane/share/binaries/gdal/share/gdal"},
        {"LD_LIBRARY_PATH", "/opt/orvane/share/binaries/gdal/lib"},
    };
    EXPECT_EQ(envs, expected);
}

TEST(GdalEnvs, PutsTheOwnLibraryFolderBeforeAnInheritedSearchPath) {
    const std::string lib = "/opt/orvane/share/binaries/gdal/lib";
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, lib},
        {"", lib},
        {"/usr/local/lib", lib + ":/usr/local/lib"},
        {"/a:/b", lib + ":/a:/b"},
        {"/bad\xFF/lib", lib},
    };
    for (const auto& [inherited, expected] : cases) {
        EnvGuard library("LD_LIBRARY_PATH", inherited);
        EXPECT_EQ(value_of(gdal_envs(kApp), "LD_LIBRARY_PATH"), expected) << inherited.value_or("<unset>");
    }
}

TEST(Py3dEnvs, NamesThePrivateKernelCacheAndUtf8Output) {
    const TempDir dir;
    EnvGuard xdg("XDG_CACHE_HOME", dir.path().string());
    EnvGuard temp("TMPDIR", "/var/tmp");  // no longer where the cache goes
    const Envs want = {{"NUMBA_CACHE_DIR", (dir.path() / "orvane-tile-converter" / "numba").string()},
                       {"PYTHONIOENCODING", "utf-8"}};
    EXPECT_EQ(py3d_envs(), want);
}

TEST(PathText, ReplacesInvalidUtf8) {
    EXPECT_EQ(path_text("/data/caf\xC3\xA9.tif"), "/data/caf\xC3\xA9.tif");
    EXPECT_EQ(path_text("/data/\xFF.tif"), "/data/\xEF\xBF\xBD.tif");
}

TEST(ChildEnvironment, OverridesNamedVariablesAndInheritsTheRest) {
    std::string a = "KEEP=1", b = "SWAP=old", c = "SWAPPED_NOT=2", d = "EMPTY=";
    char* base[] = {a.data(), b.data(), c.data(), d.data(), nullptr};
    const auto env = child_environment(base, {{"SWAP", "new"}, {"ADDED", "x"}, {"ADDED", "y"}});
    const std::vector<std::string> expected = {"KEEP=1", "SWAPPED_NOT=2", "EMPTY=", "SWAP=new", "ADDED=y"};
    EXPECT_EQ(env, expected);
}

// What a real engine started with the GDAL environment sees.
TEST(GdalEnvs, ReachTheEngineOnTopOfTheInheritedEnvironment) {
    ScriptDir dir;
    const auto show = dir.script("show-env",
                                 R"(printf '%s|%s|%s|%s\n' "$LD_LIBRARY_PATH" "$PROJ_LIB" "$PROJ_DATA" "$ORVANE_INHERITED")");
    EnvGuard inherited("ORVANE_INHERITED", "passed through");
    EnvGuard library("LD_LIBRARY_PATH", "/usr/lib/custom");
    auto out = run_capture(show, {}, gdal_envs(kApp));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out,
              "/opt/orvane/share/binaries/gdal/lib:/usr/lib/custom|/opt/orvane/share/binaries/gdal/share/proj|"
              "/opt/orvane/share/binaries/gdal/share/proj|passed through\n");
}

}  // namespace
}  // namespace orvane
