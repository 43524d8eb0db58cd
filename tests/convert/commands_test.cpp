// The command table as the window and the command-line tool call it.

#include <gtest/gtest.h>

#include <thread>

#include "app/commands.hpp"
#include "convert_support.hpp"
#include "inspect/inspect_path.hpp"
#include "support/crs_stripped.hpp"

namespace orvane {
namespace {

using namespace orvane::testing;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// One command's answer with what a test needs to judge its timing. The callbacks fill it, so a
// test may read it only once the callback is known to have run: after a check inside the scope, or
// after the threads are joined.
struct Answer {
    CommandResult result;
    std::thread::id thread;
    std::vector<ProgressPayload> events_before;  // what the page had seen when the answer came
};

// The request is refused while it is being decoded, on the caller's own thread, so no job thread,
// progress event or output file may result from it. It needs no engine and therefore has no GDAL
// check.
TEST(ConvertFileCommand, MalformedRequestIsAnsweredAtOnceAndNothingRuns) {
    TempDir out;
    ProgressRecorder sink;
    ConvertState state;
    std::optional<Answer> answer;
    {
        // Declared after sink, state and answer, which the job and its callback use by reference:
        // the threads must be joined while those still exist. Moving this above them, or out of
        // the inner scope, would break that or the checks that follow.
        ConversionThreads threads;
        // The object form of a request, complete but for "reproject", the one field the error must
        // name.
        Json req = {{"id", "j"}, {"inputPath", (shared_data("geotiff/byte.tif")).string()},
                    {"kind", "geotiff"}, {"outputFormat", "cog"}, {"outputDir", out.path().string()}};
        convert_file_command(AppHandle(real_resources()), sink, state, threads, Json{{"req", req}},
                             [&](CommandResult r) {
                                 answer = Answer{std::move(r), std::this_thread::get_id(), {}};
                             });
        // Checked inside the scope on purpose: after it the threads have been joined, and a late
        // answer could no longer be told from an immediate one.
        ASSERT_TRUE(answer.has_value()) << "answered before returning";
    }
    EXPECT_EQ(answer->thread, std::this_thread::get_id());
    ASSERT_FALSE(answer->result);
    EXPECT_EQ(answer->result.error(),
              "invalid args `req` for command `convert_file`: missing field `reproject`");
    EXPECT_TRUE(sink.progress().empty());
    EXPECT_TRUE(folder_entries(out.path()).empty());
}

TEST(ConvertFileCommand, ConvertsOnItsOwnThreadAndAnswersAfterDone) {
    if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    TempDir out;
    ProgressRecorder sink;
    ConvertState state;
    std::optional<Answer> answer;
    {
        ConversionThreads threads;
        // The positional form of the same request: id, inputPath, kind, outputFormat, outputDir,
        // reproject. The order of the values carries their meaning.
        Json req = Json::array({"j", shared_data("geotiff/byte.tif").string(), "geotiff", "cog",
                                out.path().string(), false});
        convert_file_command(AppHandle(real_resources()), sink, state, threads, Json{{"req", req}},
                             [&](CommandResult r) {
                                 // The events are copied at the moment of the answer, so a "Done"
                                 // sent only afterwards would be missing from the copy and fail
                                 // the check on its last entry.
                                 answer = Answer{std::move(r), std::this_thread::get_id(), sink.progress()};
                             });
        // Leaving the scope joins the conversion thread.
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->thread, std::this_thread::get_id());
    ASSERT_TRUE(answer->result) << answer->result.error();
    const std::string output = (out.path() / "byte_cog.tif").string();
    // Comparing dumps of an ordered_json also fixes the order of the keys: outputPath first, then
    // outputBytes.
    EXPECT_EQ(answer->result->dump(), Json({{"outputPath", output},
                                            {"outputBytes", std::filesystem::file_size(output)}})
                                          .dump());
    ASSERT_FALSE(answer->events_before.empty());
    EXPECT_EQ(answer->events_before.back().stage, "Done");
    EXPECT_EQ(answer->events_before.back().fraction, 1.0);
}

// A coordinate system the window's inspection refuses for a raster is refused
// by the conversion too, in the same words, when a request names it without
// any inspection: before any work, nothing left in the output folder.
TEST(ConvertFileCommand, AssignedSystemsTheInspectionRefusesAreRefused) {
    if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    const AppHandle app(real_resources());
    TempDir inputs;
    const fs::path bare = inputs.path() / "stripped.tif";
    write_without_crs(app, shared_data("geotiff/RGB.byte.tif"), bare, inputs.path());
    // Two inputs, two systems and two formats make eight runs: an assigned system must be refused
    // whether or not the raster brings its own, and whichever chain would follow.
    for (const fs::path& input : {bare, shared_data("geotiff/byte.tif")}) {
        for (const char* crs : {"EPSG:5703", "EPSG:999999"}) {
            for (const char* format : {"cog", "pmtiles"}) {
                SCOPED_TRACE(input.filename().string() + " " + crs + " " + format);
                // The expected words come from the inspection itself, so its message can be
                // reworded without touching this test, as long as the conversion still gives the
                // same one.
                const auto inspected = inspect_path(app, input.string(), std::string(crs));
                ASSERT_FALSE(inspected);
                // Folder, sink and state are new for each combination, so that the emptiness
                // checked below is that of this run alone.
                TempDir out;
                ProgressRecorder sink;
                ConvertState state;
                std::optional<CommandResult> answer;
                {
                    ConversionThreads threads;
                    Json req = {{"id", "j"}, {"inputPath", input.string()}, {"kind", "geotiff"},
                                {"outputFormat", format}, {"outputDir", out.path().string()},
                                {"reproject", false}, {"assignCrs", crs}};
                    convert_file_command(app, sink, state, threads, Json{{"req", req}},
                                         [&](CommandResult r) { answer = std::move(r); });
                }
                ASSERT_TRUE(answer.has_value());
                ASSERT_FALSE(*answer);
                EXPECT_EQ(answer->error(), inspected.error());
                EXPECT_TRUE(sink.progress().empty());
                EXPECT_TRUE(folder_entries(out.path()).empty());
            }
        }
    }
}

// "Try again" runs the job's id again: a cancellation left from its last run
// does not stop it, and a cancel sent the moment it has been started, before
// its thread has done anything, ends it with nothing left behind.
TEST(ConvertFileCommand, ACancelRightAfterTheStartIsKeptAndAnOldOneIsNot) {
    if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    TempDir again_dir, cancelled_dir;
    ProgressRecorder sink;
    ConvertState state;
    // Both runs share the state, since what one leaves in it is the subject here, but each has its
    // own folder, so output of the first can't be taken for output of the second. The answer is
    // returned only after the inner scope has joined the thread.
    auto run = [&](const TempDir& out, bool cancel_at_once) {
        std::optional<CommandResult> answer;
        {
            ConversionThreads threads;
            Json req = Json::array({"j", shared_data("geotiff/byte.tif").string(), "geotiff", "cog",
                                    out.path().string(), false});
            convert_file_command(AppHandle(real_resources()), sink, state, threads, Json{{"req", req}},
                                 [&](CommandResult r) { answer = std::move(r); });
            // Sent from the test's thread as soon as the command returns, whether or not the job's
            // thread has begun. An old cancellation must therefore be cleared before the command
            // returns: cleared later, on the job's thread, this one could be lost with it.
            if (cancel_at_once) EXPECT_TRUE(cancel_file_command(state, Json{{"id", "j"}}));
        }
        return answer;
    };
    // Leaves a cancellation for "j" with no run to consume it. convert_file called directly would
    // end at once on it, so the command has to clear it first.
    cancel_file(state, "j");
    auto again = run(again_dir, false);
    // Two layers are tested: the optional says whether an answer came, the result in it whether
    // the conversion succeeded.
    ASSERT_TRUE(again && *again) << (again ? again->error() : "no answer");
    EXPECT_EQ(folder_entries(again_dir.path()), std::vector<std::string>{"byte_cog.tif"});

    auto cancelled = run(cancelled_dir, true);
    ASSERT_TRUE(cancelled && !*cancelled);
    EXPECT_EQ(cancelled->error(), "cancelled");
    EXPECT_TRUE(folder_entries(cancelled_dir.path()).empty());
    // The cancelled run clears its own mark as it ends.
    EXPECT_FALSE(state.is_cancelled("j"));
}

// Cancelling an id that no run has used is a success with JSON null, so a caller need not know
// whether the job exists. Only a request without "id" is an error.
TEST(CancelFileCommand, AnswersNullForAnyIdAndRejectsAMissingOne) {
    ConvertState state;
    auto answer = cancel_file_command(state, Json{{"id", "never-ran"}});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(cancel_file_command(state, Json{{"job", "x"}}).error(),
              "invalid args `id` for command `cancel_file`: missing argument `id`");
}

TEST(InspectPathCommand, DecodesItsPathAndAnswersTheResultAsJson) {
    // Comes before the GDAL check because decoding fails before any engine is needed, so this part
    // also runs where GDAL is not installed.
    EXPECT_EQ(inspect_path_command(AppHandle(real_resources()), Json{{"path", 7}}).error(),
              "invalid args `path` for command `inspect_path`: invalid type: expected a string, "
              "found a number");
    if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    auto answer = inspect_path_command(AppHandle(real_resources()),
                                       Json{{"path", shared_data("geotiff/byte.tif").string()}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->at("kind"), "geotiff");
}

// The sampled tiles of real rasters, in a work folder that is gone afterwards:
// a raster whose tiles all hold data, one whose colour table is expanded, and
// one small enough for a single tile and a COG window of all its pixels.
TEST(SampleTiles, RendersTilesOfTheHighestLevelAndCogWindows) {
    if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    struct Case {
        const char* file;
        int zoom;
        long long tiles;
        bool overviews;
    };
    // Expected zoom, tile count at that zoom, and whether overviews are measured. Zoom 1 has 2 x 2
    // = 4 tiles, so small_world_pct.tif covers the whole grid; byte.tif fits in one 256-pixel tile
    // at zoom 11.
    for (const Case& c : {Case{"geotiff/RGB.byte.tif", 9, 20, true}, Case{"geotiff/small_world_pct.tif", 1, 4, false},
                          Case{"geotiff/byte.tif", 11, 1, false}}) {
        SCOPED_TRACE(c.file);
        TempDir work;
        auto sample = sample_tiles(AppHandle(real_resources()), {shared_data(c.file).string(), std::nullopt, {}, work.path()});
        ASSERT_TRUE(sample) << sample.error();
        EXPECT_EQ(sample->zoom, c.zoom);
        EXPECT_EQ(sample->tiles, c.tiles);
        EXPECT_GE(sample->sampled, 1);
        // RGB.byte.tif has 20 tiles at its level, but no more than kSampledTiles of them may be
        // rendered.
        EXPECT_LE(sample->sampled, kSampledTiles);
        EXPECT_GE(sample->filled, 1);
        EXPECT_GT(sample->mean_tile_bytes, 50);
        EXPECT_GT(sample->window_bytes, 0);
        EXPECT_LE(sample->window_pixels, sample->width * sample->height);
        // Compares two truth values: overview pixels must be counted when the case expects
        // overviews and be zero when it does not.
        EXPECT_EQ(sample->overview_pixels > 0, c.overviews);
        EXPECT_TRUE(folder_entries(work.path()).empty());
    }
}

TEST(SampleTiles, LosslessWebpIsMeasuredAsThePngItIsRenderedAs) {
    if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    RasterTileOptions lossless;
    lossless.lossless = true;
    lossless.tileSize = 512;
    auto sample = sample_tiles(AppHandle(real_resources()), {shared_data("geotiff/byte.tif").string(), std::nullopt, lossless});
    ASSERT_TRUE(sample) << sample.error();
    // `encoded` reports what was really rendered, not what was asked for: the request said
    // lossless with 512-pixel tiles, the sample says PNG, not lossless, 256.
    EXPECT_EQ(sample->encoded.format, "png");
    EXPECT_FALSE(sample->encoded.lossless);
    EXPECT_EQ(sample->encoded.tileSize, 256);
}

TEST(SampleTilesCommand, AnswersTheSampleOrOneSentence) {
    if (!have_gdal()) SKIP_OR_FAIL_WITHOUT("GDAL");
    TempDir out;
    const auto req = [&](const std::string& path, const std::string& kind) {
        return Json{{"req", Json::array({"j", path, kind, "pmtiles", out.path().string(), false})}};
    };
    const AppHandle app(real_resources());
    auto answer = sample_tiles_command(app, req(shared_data("geotiff/RGB.byte.tif").string(), "geotiff"));
    ASSERT_TRUE(answer) << answer.error();
    std::vector<std::string> keys;
    // ordered_json keeps insertion order, so this comparison fixes the order of the keys as well
    // as their names.
    for (const auto& [key, value] : answer->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"zoom", "tiles", "sampled", "filled", "meanTileBytes", "encoded", "width",
                                              "height", "windowPixels", "windowBytes", "overviewPixels",
                                              "overviewBytes"}));
    EXPECT_EQ(answer->at("encoded").at("format"), "webp");
    EXPECT_TRUE(folder_entries(out.path()).empty());

    struct Refusal {
        Json args;
        std::string starts;
    };
    const fs::path missing = out.path() / "missing.tif";
    // One refusal from each step in turn: a request that can't be decoded, one that decodes but
    // whose kind is not a raster, and a raster request whose file does not exist. Only the start
    // of each message is compared, as the rest may carry details of the cause.
    for (const Refusal& r : {Refusal{Json{{"req", Json::object()}}, "invalid args `req` for command `sample_tiles`: "},
                             Refusal{req(shared_data("mbtiles/byte.mbtiles").string(), "mbtiles"),
                                     "invalid args `req` for command `sample_tiles`: tiles are sampled from a raster"},
                             Refusal{req(missing.string(), "geotiff"),
                                     "couldn't sample the tiles of \u201C" + missing.string() + "\u201D: "}}) {
        auto refused = sample_tiles_command(app, r.args);
        ASSERT_FALSE(refused) << r.args.dump();
        EXPECT_TRUE(refused.error().starts_with(r.starts)) << refused.error();
    }
}

}  // namespace
}  // namespace orvane
