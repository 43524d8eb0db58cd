// orvane-tiles as a user runs it: the built binary, which finds the engines
// in <build>/share/orvane-tile-converter like an installed copy does.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"
#include "convert/large_raster.hpp"
#include "support/temp_dir.hpp"
#include "engines/child_process.hpp"
#include "engines/engine_paths.hpp"
#include "engines/line_reader.hpp"
#include "engines/pipe_reader.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const fs::path kTool = fs::path(ORVANE_BINARY_DIR) / "bin" / "orvane-tiles";

fs::path shared_data(const std::string& relative) { return fs::path(ORVANE_SHARED_DATA) / relative; }

struct ToolRun {
    int status = -1;
    std::vector<std::string> lines;  // standard output
    std::string err;
};

// Runs a program, handing each line of its standard output to on_line as it
// arrives (with the process id, to send it signals).
ToolRun run(const fs::path& program, const std::vector<std::string>& args,
        const std::function<void(const std::string&, pid_t)>& on_line = {},
        const std::function<void(pid_t)>& on_start = {}) {
    auto child = ChildProcess::spawn(program, args, {}, ChildStdin::null);
    if (!child) throw std::runtime_error("cannot start " + program.string());
    if (on_start) on_start(child->pid());
    UniqueFd out = child->take_stdout();
    PipeReader err(child->take_stderr());
    ToolRun result;
    LineReader lines(out.get());
    for (std::string line; lines.next(line);) {
        result.lines.push_back(line);
        if (on_line) on_line(line, child->pid());
    }
    auto status = child->wait();
    result.err = err.finish();
    if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
    return result;
}

ToolRun tool(const std::vector<std::string>& args,
         const std::function<void(const std::string&, pid_t)>& on_line = {},
         const std::function<void(pid_t)>& on_start = {}) {
    return run(kTool, args, on_line, on_start);
}

// Waits until the process blocks the signal (the tool's watcher takes over
// SIGINT and SIGTERM then); false when the process ended first.
bool wait_until_blocked(pid_t pid, int signal) {
    const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
    for (;;) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        bool found = false;
        while (std::getline(status, line)) {
            if (line.starts_with("State:") && line.find('Z') != std::string::npos) return false;
            if (!line.starts_with("SigBlk:")) continue;
            found = true;
            if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
        }
        if (!found) return false;  // gone, or a zombie
    }
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::ranges::sort(names);
    return names;
}

bool have_engines() {
    const AppHandle app{ORVANE_RESOURCES};
    return fs::exists(gdal_bin(app, "gdal_translate")) && fs::exists(pmtiles_bin(app));
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_engines()) {
            if (std::getenv("CI")) FAIL() << "the engines are not installed in resources/";
            GTEST_SKIP() << "the engines are not installed in resources/";
        }
    }
    TempDir out;
};

TEST(CliUsage, HelpExplainsBothCommandsAndOtherUsageFails) {
    const ToolRun help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    std::string text;
    for (const auto& l : help.lines) text += l + "\n";
    EXPECT_NE(text.find("orvane-tiles inspect PATH"), std::string::npos);
    EXPECT_NE(text.find("orvane-tiles convert REQUEST"), std::string::npos);
    EXPECT_TRUE(help.err.empty());

    const std::vector<std::vector<std::string>> wrong = {
        {}, {"bogus", "x"}, {"inspect"}, {"convert"}, {"inspect", "a", "b"}, {"--help", "x"}};
    for (const auto& args : wrong) {
        const ToolRun r = tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.lines.empty());
        EXPECT_TRUE(r.err.starts_with("Usage:")) << r.err;
    }
}

TEST_F(Cli, InspectPrintsOneJsonObjectOrFailsWithStatus1) {
    const ToolRun ok = tool({"inspect", shared_data("geotiff/byte.tif").string()});
    EXPECT_EQ(ok.status, 0) << ok.err;
    ASSERT_EQ(ok.lines.size(), 1u);
    const Json result = Json::parse(ok.lines[0]);
    EXPECT_EQ(result.at("kind"), "geotiff");
    EXPECT_EQ(result.at("validation").at("code"), "ok");

    // A rejected input is still an answer...
    const ToolRun invalid = tool({"inspect", shared_data("geotiff/byte_nogeoref.tif").string()});
    EXPECT_EQ(invalid.status, 0) << invalid.err;
    ASSERT_EQ(invalid.lines.size(), 1u);
    EXPECT_EQ(Json::parse(invalid.lines[0]).at("validation").at("code"), "no_crs");

    // ...a .tif that gdalinfo cannot read is a failure.
    std::ofstream(out.path() / "broken.tif") << "not a tiff";
    const ToolRun broken = tool({"inspect", (out.path() / "broken.tif").string()});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.lines.empty());
    EXPECT_FALSE(broken.err.empty());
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

TEST_F(Cli, FailedAndMalformedConversionsExitWith1And2) {
    const Json missing_input = Json::array({"j", (out.path() / "absent.tif").string(), "geotiff",
                                            "cog", out.path().string(), false});
    const ToolRun failed = tool({"convert", missing_input.dump()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.starts_with("gdal_translate failed: ")) << failed.err;
    EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1);
    for (const auto& line : failed.lines) EXPECT_TRUE(Json::parse(line).contains("stage"));

    struct Case {
        std::string request, message;
    };
    const std::string prefix = "invalid args `req` for command `convert_file`: ";
    const Case cases[] = {
        {R"({"id":"j","inputPath":"/a.tif","kind":"geotiff","outputFormat":"cog","outputDir":"/o"})",
         "missing field `reproject`"},
        {R"(["j","/a.tif","geotiff","cog","/o","no"])",
         "invalid type for field `reproject` (element 5): expected a boolean, found a string"},
        {"42", "invalid type: expected an object or an array of 6 elements, found a number"},
    };
    for (const Case& c : cases) {
        const ToolRun r = tool({"convert", c.request});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.lines.empty());
        EXPECT_EQ(r.err, prefix + c.message + "\n");
    }
    // Broken text, and a number beyond a double (which the JSON reader
    // refuses with another kind of error).
    for (const std::string text : {"{oops", R"(["j","/a.tif","geotiff","cog","/o",1e999])"}) {
        const ToolRun not_json = tool({"convert", text});
        EXPECT_EQ(not_json.status, 2) << text;
        EXPECT_TRUE(not_json.err.starts_with(prefix + "not valid JSON: ")) << not_json.err;
        EXPECT_EQ(not_json.err.find('\n'), not_json.err.size() - 1) << not_json.err;
    }
    EXPECT_TRUE(entries(out.path()).empty());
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
        EXPECT_EQ(r.err, "cancelled\n");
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
        EXPECT_EQ(r.err, "cancelled\n");
        EXPECT_TRUE(entries(out.path()).empty());
    }
}

}  // namespace
}  // namespace orvane
