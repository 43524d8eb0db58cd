// The fault matrix: every conversion chain, at every moment that matters
// (before the first engine, inside each stage, between stages), against each
// fault a user meets (a cancel, an engine killed from outside, a read-only or
// full output folder, a missing engine, the input removed or truncated). Each
// row checks the answer's sentence, that no file is left in the output folder
// or the temporary folder, that no engine process is left, that an output
// from before is intact after a failure, and that the next conversion in the
// same process succeeds.
//
// A chain is one line of kChains; its rows follow from its stages.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "convert/convert_file.hpp"
#include "convert/failure_report.hpp"
#include "convert/output_names.hpp"
#include "convert_support.hpp"
#include "engines/step_runner.hpp"
#include "fault_support.hpp"
#include "tilesets/discover.hpp"
#include "tilesets/open_zip.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

struct Stage {
    std::string text;
    std::string engine;         // the tool that runs it; "" for in-process work
    bool reads_input = false;   // whether this stage reads the request's input
    // A progress stage this engine reports once it is at work; the fault
    // then strikes at that report rather than when the engine holds a file
    // open in the output folder (the point-cloud interpreter leaves the
    // files to its workers).
    std::string under_way = "";
    // Writes only virtual rasters: reads the input's header but not its
    // pixels, and writes next to nothing, so a full folder or a truncated
    // input is found by the stage after it.
    bool virtual_output = false;
    std::string helper = "";    // a short inspection tool the stage runs besides its engine
    // Where the stage's share of the progress begins, for stages that share
    // one text: an event belongs to it from this fraction on (inside it,
    // past it, since the stage before ends on it).
    double from = 0.0;
    // How the failures of in-process work begin, when not as the package
    // reader's ("reading " and the entry).
    std::string fails_with = "";
};

struct ChainCase {
    std::string name;
    std::string input;        // sample under ../shared/data, or kMediumRaster / kMediumMbtiles
    std::string next_input;   // small sample for the conversion that follows the fault
    std::string kind, format;
    bool reproject = false;
    std::vector<Stage> stages;
};

const std::string kMediumRaster = "<medium raster>";
const std::string kMediumMbtiles = "<medium mbtiles>";
const std::string kMediumTpk = "<medium tpk>";
const std::string kMediumTpkx = "<medium tpkx>";
const std::string kMediumVector = "<medium vector>";
// Our own packing's failures: "couldn't open", "couldn't read", "couldn't pack".
const std::string kPacking = "couldn't ";

// One line per chain: its name in the test names, its input (a sample under
// ../shared/data, or a generated medium input that keeps each engine busy
// long enough to be caught inside its stage), a small input for the
// conversion that follows the fault, the request's kind, format and reproject
// flag, and its stages in order: the stage text, the engine that runs it ("",
// for in-process work, is caught at its second progress report) and whether
// it reads the input. The rows follow from the stages.
const ChainCase kChains[] = {
    {"cog", kMediumRaster, "geotiff/byte.tif", "geotiff", "cog", false,
     {{"Writing Cloud-Optimized GeoTIFF", "gdal_translate", true}}},
    {"reprojected_cog", kMediumRaster, "geotiff/byte.tif", "geotiff", "cog", true,
     {{"Reprojecting to Web Mercator + writing COG", "gdalwarp", true},
      {"Reprojecting to Web Mercator + writing COG", "gdal_translate", false, "", false, "", 0.65}}},
    {"raster_to_pmtiles", kMediumRaster, "geotiff/byte.tif", "geotiff", "pmtiles", false,
     {{"Reprojecting to Web Mercator", "gdalwarp", true, "", true, "gdalinfo"},
      {"Rendering tile pyramid", "gdal_translate", true},  // through the virtual rasters
      {"Building overviews", "gdal_translate"}, {"Packing PMTiles", "", false, "", false, "", 0.0, kPacking}}},
    {"repack", kMediumMbtiles, "mbtiles/byte.mbtiles", "mbtiles", "pmtiles", false,
     {{"Repacking to PMTiles", "", true, "", false, "", 0.0, kPacking}}},
    {"tpkx", kMediumTpkx, "tpkx/Usa_lod5.tpkx", "tpkx", "pmtiles", false,
     {{"Reading Esri tiles (.tpkx)", "", true}, {"Packing PMTiles", "", false, "", false, "", 0.0, kPacking}}},
    {"tpk", kMediumTpk, "tpk/alt_root_name.tpk", "tpk", "pmtiles", false,
     {{"Reading Esri tiles (.tpk)", "", true}, {"Packing PMTiles", "", false, "", false, "", 0.0, kPacking}}},
    {"point_cloud", "las/append-bug.laz", "las/autzen-utm.las", "laz", "3tz", false,
     {{"Reading points", "python3", true, "Tiling points"}, {"Packing tiles", ""}}},
    {"vector", kMediumVector, "vector/test_gpkg_nulls.gpkg", "vector", "pmtiles", false,
     {{"Reading features", "ogr2ogr", true, "", false, "ogrinfo"}, {"Tiling features", "tippecanoe"}}},
    // "Writing index" is one event at 0.95: there is no moment inside it to strike at.
    {"tileset", "3dtiles/3tz/tileset.3tz", "3dtiles/3tz/tilesetA.3tz", "3tz", "3tz", false,
     {{"Packing tiles", "", true}}},
};

// How the runner words a failure of the engine.
std::string failed_prefix(const std::string& engine) {
    return engine == "python3" ? "point-cloud tiler failed: " : engine + " failed: ";
}

// Before stage k (for k = 0 before the first engine, otherwise between
// stages k-1 and k), or inside it.
enum class When { before, inside };
enum class Fault { cancel, kill, read_only, full, engine_missing, input_removed, input_truncated };

struct Row {
    const ChainCase* chain;
    When when;
    std::size_t stage;
    Fault fault;
};

const char* fault_name(Fault f) {
    switch (f) {
        case Fault::cancel: return "cancel";
        case Fault::kill: return "killed";
        case Fault::read_only: return "read_only_folder";
        case Fault::full: return "full_folder";
        case Fault::engine_missing: return "engine_missing";
        case Fault::input_removed: return "input_removed";
        case Fault::input_truncated: return "input_truncated";
    }
    return "?";
}

// The rows that make sense: a kill needs a running engine, a folder is
// read-only or full from the start, an engine is missing when its stage is
// due, and the input matters up to the first stage after its last reader.
std::vector<Row> rows() {
    std::vector<Row> all;
    for (const ChainCase& chain : kChains) {
        std::size_t after_reading = 0;
        for (std::size_t k = 0; k < chain.stages.size(); ++k) {
            if (chain.stages[k].reads_input) after_reading = k + 1;
        }
        all.push_back({&chain, When::before, 0, Fault::read_only});
        all.push_back({&chain, When::before, 0, Fault::full});
        for (std::size_t k = 0; k < chain.stages.size(); ++k) {
            const bool engine = !chain.stages[k].engine.empty();
            for (When when : {When::before, When::inside}) {
                all.push_back({&chain, when, k, Fault::cancel});
                if (when == When::inside && engine) all.push_back({&chain, when, k, Fault::kill});
                // An engine that an earlier stage runs too is missed there.
                bool earlier = false;
                for (std::size_t j = 0; j < k; ++j) earlier = earlier || chain.stages[j].engine == chain.stages[k].engine;
                if (when == When::before && engine && !earlier) {
                    all.push_back({&chain, when, k, Fault::engine_missing});
                }
                if (k < after_reading || (k == after_reading && when == When::before)) {
                    all.push_back({&chain, when, k, Fault::input_removed});
                    all.push_back({&chain, when, k, Fault::input_truncated});
                }
            }
        }
    }
    return all;
}

std::string row_text(const Row& r) {
    return r.chain->name + (r.when == When::before ? "_before_stage" : "_inside_stage") +
           std::to_string(r.stage + 1) + "_" + fault_name(r.fault);
}

std::string row_name(const ::testing::TestParamInfo<Row>& info) { return row_text(info.param); }

void PrintTo(const Row& r, std::ostream* os) { *os << row_text(r); }

// What the answer must be.
struct Expected {
    enum { success, error, error_starting, success_or_later_failure } kind;
    std::string text;
};

// The tileset chain reads its input in-process: before packing the archive is
// opened again (gone, or no longer a ZIP); once open, the open file is read to
// the end (a removed input is still there) or a truncated one fails a read
// with the ZIP reader's own text.
Expected tileset_expected(const Row& r, const fs::path& out) {
    switch (r.fault) {
        case Fault::cancel: return {Expected::error, "cancelled"};
        case Fault::read_only:
            return {Expected::error_starting,
                    "couldn't create a work folder in \u201C" + out.string() + "\u201D: "};
        case Fault::full: return {Expected::error_starting, ""};
        case Fault::input_removed:
            if (r.when == When::inside) return {Expected::success, ""};
            return {Expected::error_starting, "Couldn't open "};
        case Fault::input_truncated:
            if (r.when == When::inside) return {Expected::success_or_later_failure, ""};
            return {Expected::error_starting, "Not a readable zip: "};
        default: return {Expected::success, ""};
    }
}

// How a stage's failure to read begins: an engine's name, or for the
// in-process package reader the entry it was reading.
std::string failure_start(const Stage& stage) {
    if (!stage.fails_with.empty()) return stage.fails_with;
    return stage.engine.empty() ? "reading " : failed_prefix(stage.engine);
}

// The package reader's own sentences for a fault met before it starts.
std::optional<Expected> in_process_expected(const Row& r, const fs::path& input) {
    const Stage& stage = r.chain->stages[r.stage];
    if (!stage.engine.empty() || !stage.reads_input || r.when != When::before) return std::nullopt;
    const bool faults_of_input = r.fault == Fault::full || r.fault == Fault::input_removed ||
                                 r.fault == Fault::input_truncated;
    if (!stage.fails_with.empty() && faults_of_input) return Expected{Expected::error_starting, stage.fails_with};
    switch (r.fault) {
        // The package's tiles go straight into the writer: setting them aside
        // in the work folder or writing the archive meets the full folder.
        case Fault::full:
            return Expected{Expected::error_starting, "couldn't pack \u201C" + input.string() + "\u201D: couldn't "};
        case Fault::input_removed:
            return Expected{Expected::error,
                            "can't open " + input.string() + ": No such file or directory"};
        case Fault::input_truncated:
            return Expected{Expected::error, "\u201C" + input.filename().string() +
                                                 "\u201D isn't a readable " + input.extension().string() +
                                                 " (zip): no end of central directory record"};
        default: return std::nullopt;
    }
}

Expected expected(const Row& r, const fs::path& out, const AppHandle& app, const fs::path& input) {
    const std::vector<Stage>& stages = r.chain->stages;
    if (r.chain->name == "tileset") return tileset_expected(r, out);
    if (auto own = in_process_expected(r, input)) return *own;
    const std::string engine_failed = failure_start(stages[r.stage]);
    switch (r.fault) {
        case Fault::cancel: return {Expected::error, "cancelled"};
        case Fault::kill:
            // A stage that only writes virtual rasters lasts a moment: on a
            // busy machine the strike may land in a stage after it.
            if (stages[r.stage].virtual_output) return {Expected::success_or_later_failure, ""};
            return {Expected::error_starting, engine_failed};
        case Fault::read_only:
            return {Expected::error_starting,
                    "couldn't create a work folder in \u201C" + out.string() + "\u201D: "};
        case Fault::full: {
            std::size_t k = 0;
            while (k + 1 < stages.size() && stages[k].virtual_output) ++k;
            return {Expected::error_starting, failure_start(stages[k])};
        }
        case Fault::engine_missing:
            return {Expected::error,
                    "engine not found: " + engine_file(app, stages[r.stage].engine).string()};
        case Fault::input_removed:
        case Fault::input_truncated:
            // Gone or cut short after its last reader: no harm. While its
            // reader runs, the reader may already hold all it needs, or may
            // write less than it should, which a later stage then finds.
            if (!stages[r.stage].reads_input) return {Expected::success, ""};
            if (r.when == When::inside) return {Expected::success_or_later_failure, ""};
            if (r.fault == Fault::input_truncated && stages[r.stage].virtual_output) {
                return {Expected::error_starting, failure_start(stages[r.stage + 1])};
            }
            return {Expected::error_starting, engine_failed};
    }
    return {Expected::success, ""};
}

// What the user is told of a failure: the sentence about the file for the
// fault, with the engine's (or the reader's, or the system's) text as it came
// behind it as the detail.
void expect_told(const Row& r, const ConvertRequest& request, const std::string& answer, const Expected& want) {
    const Failure told = conversion_failure(request, answer);
    const std::string name = "\u201C" + fs::path(request.inputPath).filename().string() + "\u201D";
    const std::string out = "\u201C" + request.outputDir + "\u201D";
    const std::string engine = r.chain->stages[r.stage].engine;
    std::vector<std::string> starts;  // any of them; none: not checked
    switch (r.fault) {
        case Fault::read_only:
            starts = {out + " is on a read-only disk", "Orvane isn't allowed to write in " + out};
            break;
        case Fault::full: starts = {"There isn't enough space on the disk of " + out}; break;
        case Fault::kill:
            if (want.kind == Expected::error_starting) {
                starts = {engine == "python3" ? "The point-cloud tiler was stopped from outside Orvane (SIGKILL)"
                                              : "The " + engine + " engine was stopped from outside Orvane (SIGKILL)"};
            }
            break;
        case Fault::engine_missing:
            starts = {"Orvane's " + (engine == "python3" ? std::string("point-cloud") : engine) + " engine is missing"};
            break;
        case Fault::input_removed: starts = {name + " is no longer there"}; break;
        case Fault::input_truncated:
            // Cut short before its reader: the reader finds it damaged (a
            // package cut short loses its directory and is no package).
            if (want.kind == Expected::error_starting) {
                starts = {name + " is damaged", name + " isn't an Esri", "The point-cloud tiler couldn't read the points of " + name};
            }
            break;
        case Fault::cancel: EXPECT_EQ(told.message, "cancelled"); return;
    }
    if (starts.empty()) return;
    EXPECT_TRUE(std::ranges::any_of(starts, [&](const std::string& s) { return told.message.starts_with(s); }))
        << "told: " << told.message << "\nwant: " << starts.front();
    EXPECT_EQ(told.detail, answer);
    EXPECT_TRUE(told.message.ends_with(".")) << told.message;
}

// A cheap look at an output: a COG GDAL reads as one, a PMTiles archive
// the tool verifies, a .3tz the tileset inspection accepts.
void expect_valid_output(const fs::path& output) {
    if (output.extension() == ".3tz") {
        auto archive = tilesets::open_zip(output);
        ASSERT_TRUE(archive) << output << ": " << archive.error();
        EXPECT_EQ(archive->entries().back().name, "@3dtilesIndex1@") << output;
    } else if (output.extension() == ".pmtiles") {
        auto verify = run_capture(pmtiles_bin(AppHandle(real_resources())), {"verify", output.string()}, {});
        EXPECT_TRUE(verify) << output << ": " << (verify ? "" : verify.error());
    } else {
        EXPECT_EQ(gdalinfo_json(output)["metadata"]["IMAGE_STRUCTURE"]["LAYOUT"], "COG") << output;
    }
}

class FaultMatrix : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
        if (!have_pmtiles()) SKIP_OR_FAIL_WITHOUT("pmtiles");
    }
};

// Strikes at the engine of the conversion thread once it has a file open in
// the output folder: stops it there, applies the fault, lets it go on.
class EngineCatcher {
public:
    EngineCatcher(pid_t conversion_thread, fs::path out, std::function<void(pid_t)> strike)
        : thread_([this, conversion_thread, out = std::move(out), strike = std::move(strike)] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              while (!done_ && std::chrono::steady_clock::now() < deadline) {
                  std::optional<pid_t> engine = live_child_of(conversion_thread);
                  if (!engine) {
                      std::this_thread::yield();
                      continue;
                  }
                  stop_process(*engine);
                  if (has_file_open_below(*engine, out)) {
                      strike(*engine);
                      struck_ = true;
                      ::kill(*engine, SIGCONT);
                      return;
                  }
                  // A short step, timed on this thread's own clock: a sleep
                  // could give the engine far longer on a busy machine.
                  ::kill(*engine, SIGCONT);
                  const auto step = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
                  while (std::chrono::steady_clock::now() < step) {
                  }
              }
          }) {}
    ~EngineCatcher() { finish(); }
    bool finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return struck_;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> struck_{false};
    std::thread thread_;
};

TEST_P(FaultMatrix, EndsWithItsSentenceAndLeavesNothingBehind) {
    const Row& row = GetParam();
    const ChainCase& chain = *row.chain;
    ScratchRoot root;
    const fs::path source = chain.input == kMediumRaster    ? medium_raster()
                            : chain.input == kMediumMbtiles ? medium_mbtiles()
                            : chain.input == kMediumTpk     ? medium_tpk()
                            : chain.input == kMediumTpkx    ? medium_tpkx()
                            : chain.input == kMediumVector  ? medium_vector()
                                                            : shared_data(chain.input);
    const fs::path input = root.folder("in") / ("fault" + source.extension().string());
    fs::copy_file(source, input);
    const std::uintmax_t input_size = fs::file_size(input);

    const fs::path out = root.path() / "out";
    ConvertRequest request{"job-1", input.string(), chain.kind, chain.format, out.string(),
                           chain.reproject};
    const fs::path output = out / output_name(request);
    const std::string yesterday = "yesterday's output";
    if (row.fault == Fault::read_only || row.fault == Fault::full) {
        const bool ro = row.fault == Fault::read_only;
        const bool mounted =
            root.mount_small(out, ro ? 1 << 20 : 64 << 10, ro, {{output.filename().string(), yesterday}});
        if (!mounted && ro && ::geteuid() != 0) {
            // Without a mount of its own a user's folder can still be closed to writing.
            fs::create_directory(out);
            write_file(output, yesterday);
            fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
        } else if (!mounted) {
            GTEST_SKIP() << "this process may not mount a file system";
        }
    } else {
        fs::create_directory(out);
        write_file(output, yesterday);
    }
    const AppHandle app = row.fault == Fault::engine_missing
                              ? resources_without(root.folder("res"), chain.stages[row.stage].engine)
                              : AppHandle(real_resources());
    const auto out_before = snapshot(out);
    const auto tmp_before = snapshot(root.tmp(), "orvane-tile-converter");

    ConvertState state;
    ProgressRecorder sink;
    auto strike = [&](pid_t engine) {
        switch (row.fault) {
            case Fault::cancel: cancel_file(state, request.id); break;
            case Fault::kill: if (engine > 0) ::kill(engine, SIGKILL); break;
            case Fault::input_removed: fs::remove(input); break;
            case Fault::input_truncated: fs::resize_file(input, input_size / 2); break;
            default: break;
        }
    };
    std::optional<EngineCatcher> catcher;
    bool reached = false;
    int seen = 0;
    const pid_t conversion_thread = static_cast<pid_t>(::syscall(SYS_gettid));
    const Stage& stage = chain.stages[row.stage];
    // A stage is announced before its engine starts; in-process work reports
    // again once it is under way.
    sink.on_event([&](const ProgressPayload& e) {
        if (!reached && row.when == When::inside && !stage.under_way.empty() && e.stage == stage.under_way) {
            reached = true;
            strike(live_child_of(conversion_thread).value_or(0));
            return;
        }
        if (reached || e.stage != stage.text) return;
        if (e.fraction < stage.from || (row.when == When::inside && stage.from > 0 && e.fraction == stage.from)) {
            return;
        }
        ++seen;
        if (row.when == When::before || (stage.engine.empty() && seen == 2)) {
            reached = true;
            strike(0);
        } else if (!stage.engine.empty() && stage.under_way.empty()) {
            reached = true;
            catcher.emplace(conversion_thread, out, strike);
        }
    });
    auto result = convert_file(app, sink, state, request);
    bool struck = catcher ? catcher->finish() : reached;
    // Under load an engine may start and end between two looks of the
    // catcher, and the conversion simply succeeds: it is run again as it was
    // until the fault meets its moment.
    for (int again = 0; catcher && !struck && result && again < 5; ++again) {
        write_file(output, yesterday);
        catcher.reset();
        reached = false;
        seen = 0;
        result = convert_file(app, sink, state, request);
        struck = catcher ? catcher->finish() : reached;
    }

    const Expected want = expected(row, out, app, input);
    const std::string answer = result ? "success" : result.error();
    SCOPED_TRACE("answer: " + answer);
    if (row.fault == Fault::engine_missing) {
        // The stages before it ran; its own was never announced.
        std::vector<std::string> ran;
        for (std::size_t k = 0; k < row.stage; ++k) ran.push_back(chain.stages[k].text);
        EXPECT_EQ(stage_sequence(sink.progress()), ran);
    } else if (row.fault != Fault::read_only && row.fault != Fault::full) {
        EXPECT_TRUE(struck) << "the fault never met its moment";
    }
    switch (want.kind) {
        case Expected::success: EXPECT_TRUE(result); break;
        case Expected::error: EXPECT_EQ(answer, want.text); break;
        case Expected::error_starting:
            EXPECT_FALSE(result);
            EXPECT_TRUE(answer.starts_with(want.text)) << "want: " << want.text;
            break;
        case Expected::success_or_later_failure: {
            bool named = chain.name == "tileset";  // the ZIP reader's own text
            for (std::size_t k = row.stage; k < chain.stages.size(); ++k) {
                named = named || answer.starts_with(failure_start(chain.stages[k])) ||
                        (!chain.stages[k].helper.empty() &&
                         answer.starts_with(chain.stages[k].helper + " failed: "));
            }
            EXPECT_TRUE(result || named) << "want: success or a failure of a stage from here on";
            break;
        }
    }
    EXPECT_EQ(answer.find('\n'), std::string::npos);
    if (!result) expect_told(row, request, answer, want);
    // One sentence: no progress bar, no log prefix of the engine's.
    static const std::regex noise(R"(\d+% \||\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    EXPECT_FALSE(std::regex_search(answer, noise));
    if (result) {
        EXPECT_EQ(result->outputBytes, fs::file_size(output));
        expect_valid_output(output);
    } else {
        EXPECT_EQ(read_file(output), yesterday);
    }
    std::map<std::string, std::string> out_after = snapshot(out);
    if (result) out_after[output.filename().string()] = out_before.at(output.filename().string());
    EXPECT_EQ(out_after, out_before);
    EXPECT_EQ(snapshot(root.tmp(), "orvane-tile-converter"), tmp_before);
    EXPECT_EQ(children_of_this_process(), std::vector<pid_t>{});
    // A killed group of worker processes takes a moment to go under load;
    // one that outlives this is a leftover.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!processes_mentioning(root.path().string()).empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(processes_mentioning(root.path().string()), std::vector<std::string>{});

    // The same job again, in the same process and state, on a small input.
    const fs::path next_dir = root.folder("next");
    const fs::path next_input = root.folder("in2") / ("fault" + shared_data(chain.next_input).extension().string());
    fs::copy_file(shared_data(chain.next_input), next_input);
    ConvertRequest next = request;
    next.inputPath = next_input.string();
    next.outputDir = next_dir.string();
    sink.on_event({});
    const auto again = convert_file(AppHandle(real_resources()), sink, state, next);
    ASSERT_TRUE(again) << again.error();
    expect_valid_output(again->outputPath);
    EXPECT_EQ(folder_entries(next_dir), std::vector<std::string>{output.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Chains, FaultMatrix, ::testing::ValuesIn(rows()), row_name);

}  // namespace
}  // namespace orvane
