// Faults outside the matrix: conversions of one input running at the same
// time, user files that look like our temporary files, and inputs refused
// before anything reads them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "base/work_folder.hpp"
#include "convert/convert_file.hpp"
#include "convert/failure_report.hpp"
#include "convert_support.hpp"
#include "engines/step_runner.hpp"
#include "fault_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
        if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    }
    std::expected<ConvertResult, std::string> convert(const ConvertRequest& request,
                                                      const AppHandle& app = AppHandle(real_resources())) {
        ProgressRecorder sink;
        return convert_file(app, sink, state, request);
    }
    ConvertState state;
};

ConvertRequest request(const std::string& id, const fs::path& input, std::string kind,
                       std::string format, const fs::path& out) {
    return {id, input.string(), std::move(kind), std::move(format), out.string(), false};
}

TEST_F(Faults, EightConversionsOfOneInputIntoOneFolderAllSucceed) {
    ScratchRoot root;
    const fs::path out = root.folder("out");
    struct Case {
        std::string input, kind, format, output;
    };
    for (const Case& c : {Case{"geotiff/RGB.byte.tif", "geotiff", "cog", "RGB.byte_cog.tif"},
                          Case{"mbtiles/world_l1_webp.mbtiles", "mbtiles", "pmtiles",
                               "world_l1_webp.pmtiles"}}) {
        SCOPED_TRACE(c.format);
        std::vector<std::future<std::expected<ConvertResult, std::string>>> runs;
        for (int i = 0; i < 8; ++i) {
            runs.push_back(std::async(std::launch::async, [&, i] {
                return convert(request("job-" + std::to_string(i), shared_data(c.input), c.kind,
                                       c.format, out));
            }));
        }
        std::set<std::uint64_t> sizes;
        for (auto& run : runs) {
            auto result = run.get();
            ASSERT_TRUE(result) << result.error();
            sizes.insert(result->outputBytes);
        }
        EXPECT_EQ(sizes.size(), 1u);  // the same output eight times
        EXPECT_EQ(*sizes.begin(), fs::file_size(out / c.output));
    }
    EXPECT_EQ(folder_entries(out),
              (std::vector<std::string>{"RGB.byte_cog.tif", "world_l1_webp.pmtiles"}));
    EXPECT_EQ(gdalinfo_json(out / "RGB.byte_cog.tif")["metadata"]["IMAGE_STRUCTURE"]["LAYOUT"], "COG");
    auto verify = run_capture(pmtiles_bin(AppHandle(real_resources())),
                              {"verify", (out / "world_l1_webp.pmtiles").string()}, {});
    EXPECT_TRUE(verify) << (verify ? "" : verify.error());
}

TEST_F(Faults, CogAndPmtilesOfOneStemOverlapBothSucceed) {
    ScratchRoot root;
    const fs::path out = root.folder("out");
    const fs::path input = medium_raster();
    auto pmtiles = std::async(std::launch::async, [&] {
        return convert(request("pm", input, "geotiff", "pmtiles", out));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto cog = convert(request("cog", input, "geotiff", "cog", out));
    auto pm = pmtiles.get();
    ASSERT_TRUE(cog) << cog.error();
    ASSERT_TRUE(pm) << pm.error();
    const std::string stem = input.stem().string();
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{stem + ".pmtiles", stem + "_cog.tif"}));
}

// Files and links the user made at the names of our temporary files, and
// folders that look like our work folders, are neither read, written nor
// deleted, by conversions that succeed or fail.
TEST_F(Faults, LookAlikesOfTemporaryFilesAreLeftAlone) {
    ScratchRoot root;
    const fs::path out = root.folder("out");
    const fs::path precious = root.folder("home") / "precious.txt";
    write_file(precious, "keep me");
    for (const char* name : {"byte.__tmp.tif", "byte_cog.__tmp.tif", "byte.__tmp.pmtiles"}) {
        write_file(out / name, std::string("user file ") + name);
    }
    fs::create_symlink(precious, out / "byte.__tmp.mbtiles");
    fs::create_symlink(precious, out / "byte.pmtiles.__tmp3dtiles");
    fs::create_directory(out / "byte.__tmp.AbCdEf");
    write_file(out / "byte.__tmp.AbCdEf" / "notes.txt", "a user's folder");
    fs::create_directory_symlink(root.folder("elsewhere"), out / "byte.__tmp.XyZ123");
    const auto before = snapshot(out);

    const fs::path byte = shared_data("geotiff/byte.tif");
    const fs::path no_translate = root.folder("res");
    const struct {
        std::string format;
        AppHandle app;
        bool succeeds;
    } cases[] = {
        {"pmtiles", AppHandle(real_resources()), true},
        {"cog", AppHandle(real_resources()), true},
        {"pmtiles", resources_without(no_translate, "gdal_translate"), false},
    };
    for (const auto& c : cases) {
        auto result = convert(request("j", byte, "geotiff", c.format, out), c.app);
        EXPECT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error());
    }
    auto after = snapshot(out);
    EXPECT_EQ(after.erase("byte.pmtiles") + after.erase("byte_cog.tif"), 2u);
    EXPECT_EQ(after, before);
    EXPECT_EQ(read_file(precious), "keep me");
    EXPECT_EQ(read_file(out / "byte.__tmp.tif"), "user file byte.__tmp.tif");
    EXPECT_TRUE(folder_entries(root.path() / "elsewhere").empty());
}

// Refused at once with one sentence, before any engine starts or any event
// is sent: inputs that are not files or folders (a pipe would block its
// reader forever), and an output that is the input itself.
TEST_F(Faults, InputsRefusedBeforeAnythingStarts) {
    ScratchRoot root;
    const fs::path dir = root.folder("data");
    ASSERT_EQ(::mkfifo((dir / "p.tif").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "p.mbtiles").c_str(), 0600), 0);
    fs::copy_file(shared_data("mbtiles/byte.mbtiles"), dir / "x.pmtiles");
    fs::create_hard_link(dir / "x.pmtiles", dir / "hard.tif");
    fs::create_directory(dir / "sub");
    fs::create_symlink("..", dir / "sub" / "up");
    const std::string x = read_file(dir / "x.pmtiles");
    const std::string pipe = "\u201Cp.tif\u201D is a named pipe, not a file or a folder, so Orvane can't read it.";
    const struct {
        ConvertRequest req;
        std::string error;
    } cases[] = {
        {request("a", dir / "p.tif", "geotiff", "cog", dir), pipe},
        {request("b", dir / "p.tif", "geotiff", "pmtiles", dir), pipe},
        {{"c", (dir / "p.tif").string(), "geotiff", "cog", dir.string(), true}, pipe},
        {request("d", dir / "p.mbtiles", "mbtiles", "pmtiles", dir),
         "\u201Cp.mbtiles\u201D is a named pipe, not a file or a folder, so Orvane can't read it."},
        {request("e", dir / "x.pmtiles", "geotiff", "pmtiles", dir),
         "the output would replace the input: \u201C" + (dir / "x.pmtiles").string() + "\u201D"},
        {request("f", dir / "sub" / "up" / "x.pmtiles", "geotiff", "pmtiles", dir),
         "the output would replace the input: \u201C" + (dir / "x.pmtiles").string() + "\u201D"},
    };
    const AppHandle no_engines(root.folder("no-engines"));  // nothing may start
    for (const auto& c : cases) {
        SCOPED_TRACE(c.req.inputPath);
        ProgressRecorder sink;
        const auto started = std::chrono::steady_clock::now();
        auto result = convert_file(no_engines, sink, state, c.req);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_TRUE(sink.progress().empty());
    }
    // A hard link at the output's name is the input too.
    fs::rename(dir / "hard.tif", dir / "hard_cog.tif");
    fs::create_hard_link(dir / "hard_cog.tif", dir / "hard.tif");
    auto linked = convert(request("h", dir / "hard.tif", "geotiff", "cog", dir), no_engines);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), "the output would replace the input: \u201C" + (dir / "hard_cog.tif").string() + "\u201D");
    EXPECT_EQ(read_file(dir / "x.pmtiles"), x);
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"hard.tif", "hard_cog.tif", "p.mbtiles",
                                                             "p.tif", "sub", "x.pmtiles"}));
}

// A work folder left behind by a run that was killed goes with the next
// conversion into that folder; the conversion then succeeds as usual.
TEST_F(Faults, KilledRunsWorkFolderGoesWithTheNextConversion) {
    ScratchRoot root;
    const fs::path out = root.folder("out");
    const pid_t child = ::fork();
    if (child == 0) {
        auto work = WorkFolder::create(out, "byte");
        if (work) write_file(work->file("byte.__tmp.tif"), std::string(1000, 'x'));
        ::_exit(work ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(folder_entries(out).size(), 1u);
    auto result = convert(request("j", shared_data("geotiff/byte.tif"), "geotiff", "cog", out));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"byte_cog.tif"});
}

// A disk that fills up part way through a conversion: ogr2ogr stops without
// a word while it reads the features, tippecanoe says so and then crashes
// while it tiles them; GDAL's MBTiles writer, making the raster's parts,
// says "Cannot create tiles table" or "database or disk is full", or our
// mosaic of the parts can't be written, and the parts are removed before the
// failure is told, which leaves more than 1 MB free. Whichever it is, the
// user is told of the full disk, and nothing is left behind.
TEST_F(Faults, DiskFillingUpDuringAConversionIsToldAsAFullDisk) {
    ScratchRoot root;
    const fs::path seq = root.folder("in") / "points.geojsons";
    {
        std::ofstream out(seq);
        for (int i = 0; i < 60000; ++i) {
            out << "{\"type\":\"Feature\",\"properties\":{\"s\":\"" << std::string(20, 'x') << i
                << "\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" << 5 + (i % 250) * 0.04 << ","
                << 45 + (i / 250) * 0.04 << "]}}\n";
        }
    }
    const fs::path gpkg = seq.parent_path() / "points.gpkg";
    const AppHandle app(real_resources());
    auto made = run_capture(gdal_bin(app, "ogr2ogr"), {"-f", "GPKG", gpkg.string(), seq.string()}, gdal_envs(app));
    ASSERT_TRUE(made) << made.error();
    const fs::path raster = shared_data("geotiff/RGB.byte.tif");
    const struct {
        fs::path input;
        std::string kind;
        std::optional<int> max_zoom;  // enlarged levels make more parts than the disk holds
        std::size_t disk;
        std::string failing;  // the engine that meets the full disk, "" when it varies
    } cases[] = {{gpkg, "vector", {}, 2 << 20, "ogr2ogr failed: "},
                 {gpkg, "vector", {}, 8 << 20, "tippecanoe failed: "},
                 {raster, "geotiff", 11, 1100 << 10, ""},
                 {raster, "geotiff", 12, 1600 << 10, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " on " + std::to_string(c.disk) + " bytes");
        const fs::path out = root.folder("out" + std::to_string(c.disk));
        if (!root.mount_small(out, c.disk, false, {})) GTEST_SKIP() << "this process may not mount a file system";
        ConvertRequest job = request("v", c.input, c.kind, "pmtiles", out);
        job.maxZoom = c.max_zoom;
        auto result = convert(job);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.failing)) << result.error();
        const Failure told = conversion_failure(job, result.error());
        EXPECT_TRUE(told.message.starts_with("There isn't enough space on the disk of \u201C" + out.string()))
            << told.message;
        EXPECT_TRUE(folder_entries(out).empty());
        EXPECT_TRUE(children_of_this_process().empty());
    }
}

}  // namespace
}  // namespace orvane
