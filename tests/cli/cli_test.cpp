// orvane-tiles as a user runs it: the built binary, which finds the engines
// in <build>/share/orvane-tile-converter like an installed copy does.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli_support.hpp"
#include "convert/large_raster.hpp"

namespace orvane::cli_test {
namespace {

TEST(CliUsage, HelpExplainsBothCommandsAndOtherUsageFails) {
    const ToolRun help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    std::string text;
    for (const auto& l : help.lines) text += l + "\n";
    EXPECT_NE(text.find("orvane-tiles inspect PATH"), std::string::npos);
    EXPECT_NE(text.find("orvane-tiles convert REQUEST"), std::string::npos);
    EXPECT_TRUE(help.err.empty());

    struct Wrong {
        std::vector<std::string> args;
        std::string message;
    };
    const Wrong wrong[] = {
        {{}, "no command given"},
        {{"bogus", "x"}, "unknown command: bogus"},
        {{"inspect"}, "inspect needs at least one PATH"},
        {{"inspect", "--json"}, "inspect needs at least one PATH"},
        {{"inspect", "--frobnicate", "a.tif"}, "unknown option: --frobnicate"},
        {{"convert"}, "convert needs at least one PATH"},
        {{"convert", "--to", "pmtiles"}, "convert needs at least one PATH"},
        {{"convert", "a.tif", "--to", "png"}, "--to takes cog, pmtiles, mbtiles or 3tz, not \"png\""},
        {{"convert", "a.tif", "--to"}, "option --to needs a value"},
        {{"convert", "a.tif", "--jobs", "0"}, "--jobs takes a whole number from 1 to 256, not \"0\""},
        {{"convert", "a.tif", "--jobs=2x"}, "--jobs takes a whole number from 1 to 256, not \"2x\""},
        {{"convert", "a.tif", "--out="}, "--out needs a folder"},
        {{"convert", "a.tif", "-x"}, "unknown option: -x"},
        {{"--help", "x"}, "unknown command: --help"},
    };
    for (const Wrong& w : wrong) {
        const ToolRun r = tool(w.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.lines.empty());
        EXPECT_TRUE(r.err.starts_with("orvane-tiles: " + w.message + "\nUsage:")) << r.err;
    }
    for (const std::string command : {"inspect", "convert"}) {
        const ToolRun r = tool({command, "--help"});
        EXPECT_EQ(r.status, 0);
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines[0].rfind("Usage: orvane-tiles " + command, 0), 0u) << r.lines[0];
    }
}

TEST_F(Cli, InspectPrintsOneJsonObjectOrFailsWithStatus1) {
    const ToolRun ok = tool({"inspect", shared_data("geotiff/byte.tif").string()});
    EXPECT_EQ(ok.status, 0) << ok.err;
    ASSERT_EQ(ok.lines.size(), 1u);
    const Json result = Json::parse(ok.lines[0]);
    EXPECT_EQ(result.begin().key(), "inputPath");
    EXPECT_EQ(result.at("inputPath"), shared_data("geotiff/byte.tif").string());
    EXPECT_EQ(result.at("kind"), "geotiff");
    EXPECT_EQ(result.at("validation").at("code"), "ok");

    // A rejected input is still an answer...
    const ToolRun invalid = tool({"inspect", shared_data("geotiff/byte_nogeoref.tif").string()});
    EXPECT_EQ(invalid.status, 0) << invalid.err;
    ASSERT_EQ(invalid.lines.size(), 1u);
    EXPECT_EQ(Json::parse(invalid.lines[0]).at("validation").at("code"), "not_georeferenced");

    // ...and so are a .tif that gdalinfo cannot read, with gdalinfo's own
    // text behind the sentence, and a path with nothing at it.
    const std::string broken_tif = (out.path() / "broken.tif").string();
    std::ofstream(broken_tif) << "not a tiff";
    const ToolRun broken = tool({"inspect", broken_tif, (out.path() / "missing.tif").string()});
    EXPECT_EQ(broken.status, 0) << broken.err;
    ASSERT_EQ(broken.lines.size(), 2u);
    const Json unreadable = Json::parse(broken.lines[0]);
    EXPECT_EQ(unreadable.at("inputPath"), broken_tif);
    EXPECT_EQ(unreadable.at("sizeBytes"), 10);
    EXPECT_EQ(unreadable.at("validation").at("code"), "unsupported");
    EXPECT_EQ(unreadable.at("validation").at("message"),
              "\u201Cbroken.tif\u201D isn't a GeoTIFF (GDAL can't read it as an image).");
    EXPECT_TRUE(unreadable.at("validation").at("detail").get<std::string>().starts_with("gdalinfo failed: ERROR 4: "));
    EXPECT_EQ(Json::parse(broken.lines[1]).at("validation").at("message"), "\u201Cmissing.tif\u201D does not exist.");
    EXPECT_TRUE(broken.err.empty()) << broken.err;
}

void expect_progress_then_result(const ToolRun& r, const std::string& id, const fs::path& output) {
    ASSERT_GE(r.lines.size(), 2u);
    for (std::size_t i = 0; i + 1 < r.lines.size(); ++i) {
        const Json event = Json::parse(r.lines[i]);
        ASSERT_EQ(event.size(), 3u) << r.lines[i];
        EXPECT_EQ(event.begin().key(), "id");
        EXPECT_EQ(event.at("id"), id);
        EXPECT_GE(event.at("fraction").get<double>(), 0.0);
        EXPECT_LE(event.at("fraction").get<double>(), 1.0);
    }
    EXPECT_EQ(Json::parse(r.lines[r.lines.size() - 2]).at("stage"), "Done");
    EXPECT_EQ(r.lines.back(), Json({{"outputPath", output.string()},
                                    {"outputBytes", fs::file_size(output)}}).dump());
}

TEST_F(Cli, ConvertPrintsProgressLinesThenTheResult) {
    const std::string input = shared_data("geotiff/byte.tif").string();
    const Json object = {{"id", "job-7"}, {"inputPath", input}, {"kind", "geotiff"},
                         {"outputFormat", "cog"}, {"outputDir", out.path().string()},
                         {"reproject", false}};
    const ToolRun r = tool({"convert", object.dump()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    expect_progress_then_result(r, "job-7", out.path() / "byte_cog.tif");

    // The positional form, read from standard input.
    const Json array = Json::array({"job-8", input, "geotiff", "pmtiles", out.path().string(), false});
    std::ofstream(out.path() / "request.json") << array.dump();
    const ToolRun piped = run("/bin/sh", {"-c", "exec \"$0\" convert - < \"$1\"", kTool.string(),
                                      (out.path() / "request.json").string()});
    EXPECT_EQ(piped.status, 0) << piped.err;
    expect_progress_then_result(piped, "job-8", out.path() / "byte.pmtiles");
    EXPECT_EQ(entries(out.path()),
              (std::vector<std::string>{"byte.pmtiles", "byte_cog.tif", "request.json"}));
}

// A named pipe nobody writes to would block any reader: inspection and
// conversion answer at once with one sentence instead.
TEST_F(Cli, NamedPipesAreRefusedAtOnce) {
    const fs::path pipe = out.path() / "p.tif";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string sentence =
        "\u201Cp.tif\u201D is a named pipe, not a file or a folder, so Orvane can't read it.";
    const ToolRun inspected = tool({"inspect", pipe.string()});
    EXPECT_EQ(inspected.status, 0);
    ASSERT_EQ(inspected.lines.size(), 1u);
    EXPECT_EQ(Json::parse(inspected.lines[0]).at("validation"),
              Json({{"code", "unsupported"}, {"message", sentence}}));
    for (const char* format : {"cog", "pmtiles"}) {
        const ToolRun converted = tool({"convert", Json::array({"j", pipe.string(), "geotiff", format,
                                                                out.path().string(), false}).dump()});
        EXPECT_EQ(converted.status, 1);
        EXPECT_EQ(converted.err, "orvane-tiles: " + sentence + "\n");
        EXPECT_TRUE(converted.lines.empty());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

TEST_F(Cli, FailedAndMalformedConversionsExitWith1And2) {
    const Json missing_input = Json::array({"j", (out.path() / "absent.tif").string(), "geotiff",
                                            "cog", out.path().string(), false});
    const ToolRun failed = tool({"convert", missing_input.dump()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "orvane-tiles: \u201Cabsent.tif\u201D is no longer there: it was moved, renamed or "
                          "deleted. Add it again from where it is now.\n");
    EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1);
    for (const auto& line : failed.lines) EXPECT_TRUE(Json::parse(line).contains("stage"));

    struct Case {
        std::string request, message;
    };
    // The decoder's words, without the bridge's names for the command and its argument.
    const std::string prefix = "orvane-tiles: invalid request: ";
    const Case cases[] = {
        {R"({"id":"j","inputPath":"/a.tif","kind":"geotiff","outputFormat":"cog","outputDir":"/o"})",
         "missing field `reproject`"},
        {R"(["j","/a.tif","geotiff","cog","/o","no"])",
         "invalid type for field `reproject` (element 5): expected a boolean, found a string"},
        {" [1,2]", "invalid length 2: expected an object or an array of 6 elements"},
        {R"({"id":"j","inputPath":"/a.tif","kind":"geotiff","outputFormat":"pmtiles","outputDir":"/o",)"
         R"("reproject":false,"minZoom":5,"maxZoom":2})",
         "invalid value for field `minZoom`: above `maxZoom`"},
    };
    for (const Case& c : cases) {
        const ToolRun r = tool({"convert", c.request});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.lines.empty());
        EXPECT_EQ(r.err, prefix + c.message + "\n");
    }
    // Broken text, and a number beyond a double (which the JSON reader
    // refuses with another kind of error), both read from standard input;
    // neither shows the reader's exception ids.
    const fs::path broken = out.path() / "broken.json";
    for (const std::string text : {"{oops", R"(["j","/a.tif","geotiff","cog","/o",1e999])"}) {
        std::ofstream(broken) << text;
        const ToolRun not_json = run("/bin/sh", {"-c", "exec \"$0\" convert - < \"$1\"", kTool.string(),
                                                 broken.string()});
        EXPECT_EQ(not_json.status, 2) << text;
        EXPECT_TRUE(not_json.err.starts_with("orvane-tiles: the request is not valid JSON: ")) << not_json.err;
        EXPECT_EQ(not_json.err.find("[json.exception"), std::string::npos) << not_json.err;
        EXPECT_EQ(not_json.err.find('\n'), not_json.err.size() - 1) << not_json.err;
    }
    fs::remove(broken);
    EXPECT_TRUE(entries(out.path()).empty());
}

// The three sample packages through the tool: each inspects with its zoom
// range and converts.
TEST_F(Cli, TpkPackagesInspectAndConvert) {
    struct Case {
        std::string file, stem;
        unsigned max_zoom;
        std::string error;
    };
    const Case cases[] = {
        {"tpk/states_filled.tpk", "states_filled", 4, ""},
        {"tpk/alt_root_name.tpk", "alt_root_name", 1, ""},
        {"tpk/nonstandard_zoom_levels.tpk", "nonstandard_zoom_levels", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = shared_data(c.file).string();
        const ToolRun inspected = tool({"inspect", input});
        EXPECT_EQ(inspected.status, 0) << inspected.err;
        ASSERT_EQ(inspected.lines.size(), 1u);
        const Json result = Json::parse(inspected.lines[0]);
        EXPECT_EQ(result.at("kind"), "tpk");

        const Json request = {{"id", "t"}, {"inputPath", input}, {"kind", "tpk"},
                              {"outputFormat", "pmtiles"}, {"outputDir", out.path().string()},
                              {"reproject", false}};
        const ToolRun converted = tool({"convert", request.dump()});
        if (!c.error.empty()) {
            EXPECT_EQ(result.at("validation").at("message"), c.error);
            EXPECT_EQ(converted.status, 1);
            EXPECT_EQ(converted.err, "orvane-tiles: " + c.error + "\n");
            continue;
        }
        EXPECT_EQ(result.at("validation").at("code"), "ok");
        EXPECT_EQ(result.at("nativeMaxZoom"), c.max_zoom);
        EXPECT_EQ(converted.status, 0) << converted.err;
        expect_progress_then_result(converted, "t", out.path() / (c.stem + ".pmtiles"));
    }
    EXPECT_EQ(entries(out.path()), (std::vector<std::string>{"alt_root_name.pmtiles",
                                                             "nonstandard_zoom_levels.pmtiles",
                                                             "states_filled.pmtiles"}));
}

// A raster large enough that reprojecting it takes a while.
class CliLargeRaster : public Cli {
protected:
    static void SetUpTestSuite() {
        if (!have_engines()) return;
        source_ = std::make_unique<TempDir>();
        testing::make_large_raster(source_->path() / "large.tif", 2000);
    }
    static void TearDownTestSuite() { source_.reset(); }
    static inline std::unique_ptr<TempDir> source_;
};

TEST_F(CliLargeRaster, SigintAndSigtermCancelTheConversion) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const Json req = Json::array({"big", (source_->path() / "large.tif").string(), "geotiff",
                                      "pmtiles", out.path().string(), false});
        int seen = 0;
        // The second line comes from the engine's own progress: it is running.
        const ToolRun r = tool({"convert", req.dump()}, [&](const std::string&, pid_t pid) {
            if (++seen == 2) ::kill(pid, signal);
        });
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(r.err, "orvane-tiles: cancelled\n");
        ASSERT_GE(r.lines.size(), 2u);
        for (const auto& line : r.lines) EXPECT_NE(Json::parse(line).at("stage"), "Done");
        EXPECT_TRUE(entries(out.path()).empty());
    }
}

// The conversion forgets a job's earlier cancellations as it starts: a signal
// that comes just before that must still end it. Sent as soon as the tool
// takes the signal over, it lands in that moment about half the time, so a
// few runs show a lost signal almost surely.
TEST_F(Cli, ASignalRightAfterTheStartIsNotLost) {
    const Json req = Json::array({"early", shared_data("geotiff/byte.tif").string(), "geotiff",
                                  "cog", out.path().string(), false});
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        bool sent = false;
        const ToolRun r = tool({"convert", req.dump()}, {}, [&](pid_t pid) {
            if (wait_until_blocked(pid, SIGTERM)) sent = ::kill(pid, SIGTERM) == 0;
        });
        ASSERT_TRUE(sent);
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(r.err, "orvane-tiles: cancelled\n");
        EXPECT_TRUE(entries(out.path()).empty());
    }
}

// py3dtiles forks worker processes of its own. Nothing can catch a SIGKILL of
// the tool; the point-cloud engine goes with it, and its workers with it.
TEST_F(Cli, SigkillOfTheToolEndsThePointCloudWorkersToo) {
    const Json req = Json::array({"pc", shared_data("las/las_with_several_extra_byte_bloc.laz").string(), "laz",
                                  "3tz", out.path().string(), false});
    pid_t group = 0;
    std::size_t seen_alive = 0;
    const ToolRun r = tool({"convert", req.dump()}, [&](const std::string& line, pid_t pid) {
        if (group != 0 || Json::parse(line).value("stage", "") != "Tiling points") return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            const auto engines = children_of(pid);
            // The engine leads its own group; its workers are forked into it.
            if (engines.size() == 1 && (seen_alive = living_members(engines[0]).size()) > 1) {
                group = engines[0];
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGKILL);
    });
    EXPECT_EQ(r.status, -1) << "killed, no exit status";
    ASSERT_NE(group, 0) << "no workers were seen running";
    EXPECT_TRUE(group_ends(group)) << "the workers outlived the tool (" << seen_alive << " processes were running)";
}

// The GDAL tools open the side files they find beside a raster: a FIFO named
// like one makes them wait for a writer forever, writing nothing meanwhile.
class CliBlockedEngine : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        if (IsSkipped()) return;
        fs::copy_file(shared_data("geotiff/byte.tif"), out.path() / "x.tif");
        ASSERT_EQ(::mkfifo((out.path() / "x.tif.aux.xml").c_str(), 0600), 0);
    }
    fs::path input() const { return out.path() / "x.tif"; }

    // Waits until the tool's one engine is the GDAL tool itself (the bundle's
    // loader, no longer its launcher script) and sleeps, waiting on the FIFO;
    // answers the tool's engines as last seen.
    static std::vector<pid_t> wait_for_blocked_engine(pid_t tool) {
        std::vector<pid_t> engines;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            engines = children_of(tool);
            std::error_code ec;
            if (engines.size() == 1 &&
                fs::read_symlink("/proc/" + std::to_string(engines[0]) + "/exe", ec)
                    .filename().string().starts_with("ld-linux")) {
                const auto fields = stat_fields(engines[0]);
                if (!fields.empty() && fields[0] == "S") break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return engines;
    }
};

// Nothing can catch a SIGKILL of the tool, yet its engine goes with it.
TEST_F(CliBlockedEngine, SigkillOfTheToolLeavesNoEngineRunning) {
    const Json req = Json::array({"killed", input().string(), "geotiff", "cog", out.path().string(), false});
    std::vector<pid_t> engines;
    const ToolRun r = tool({"convert", req.dump()}, {}, [&](pid_t pid) {
        engines = wait_for_blocked_engine(pid);
        ::kill(pid, SIGKILL);
    });
    EXPECT_EQ(r.status, -1) << "killed, no exit status";
    ASSERT_EQ(engines.size(), 1u) << "gdal_translate was not running";
    const auto fields = stat_fields(engines[0]);
    ASSERT_GT(fields.size(), 2u);
    EXPECT_EQ(fields[2], std::to_string(engines[0])) << "the engine leads its own process group";
    EXPECT_TRUE(group_ends(engines[0])) << "gdal_translate outlived the tool";
}

TEST_F(CliBlockedEngine, SigintAndSigtermEndAnInspectionAndItsEngine) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::vector<pid_t> engines;
        const ToolRun r = tool({"inspect", input().string()}, {}, [&](pid_t pid) {
            engines = wait_for_blocked_engine(pid);
            ::kill(pid, signal);
        });
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(r.err, "orvane-tiles: cancelled\n");
        EXPECT_TRUE(r.lines.empty());
        ASSERT_EQ(engines.size(), 1u) << "gdalinfo was not running";
        EXPECT_TRUE(group_ends(engines[0])) << "gdalinfo outlived the inspection";
    }
}

// A batch inspects its inputs before it converts any: a signal then ends the
// inspection's engine and the batch, and nothing is converted.
TEST_F(CliBlockedEngine, ASignalWhileABatchInspectsEndsIt) {
    const TempDir written;
    std::vector<pid_t> engines;
    const ToolRun r = tool({"convert", input().string(), shared_data("geotiff/byte.tif").string(), "--jobs", "1",
                            "--out", written.path().string()},
                           {}, [&](pid_t pid) {
                               engines = wait_for_blocked_engine(pid);
                               ::kill(pid, SIGINT);
                           });
    EXPECT_EQ(r.status, 130);
    ASSERT_EQ(engines.size(), 1u) << "gdalinfo was not running";
    EXPECT_TRUE(group_ends(engines[0])) << "gdalinfo outlived the batch";
    EXPECT_TRUE(entries(written.path()).empty());
}

}  // namespace
}  // namespace orvane::cli_test
