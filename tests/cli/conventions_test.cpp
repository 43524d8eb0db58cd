// orvane-tiles as scripts and people at a terminal expect of a command-line
// tool: what goes to which stream, which argument lines are refused before
// any work, names that look like JSON, the --out folder, replacing outputs,
// --version, -q and -v, the terminal's paths and the manual page.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "cli_support.hpp"
#include "support/pmtiles_reader.hpp"

namespace orvane::cli_test {
namespace {


void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Replaces every "{name}" of `text` by its value.
std::string filled(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        const std::string key = "{" + name + "}";
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// The options a command's --help lists: its lines starting with two blanks
// and a dash, up to the description.
std::set<std::string> help_options(const std::string& command) {
    const ToolRun help = tool({command, "--help"});
    EXPECT_EQ(help.status, 0);
    const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
    std::set<std::string> options;
    for (const std::string& line : help.lines) {
        EXPECT_LT(columns_of(line), 80u) << "a line of " << command << " --help wraps on a terminal: " << line;
        if (!line.starts_with("  -")) continue;
        const std::string names = line.substr(0, line.find("  ", 2));
        for (auto it = std::sregex_iterator(names.begin(), names.end(), option); it != std::sregex_iterator(); ++it) {
            options.insert((*it)[2]);
        }
    }
    return options;
}

class Conventions : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        if (IsSkipped()) return;
        write_bytes(inputs.path() / "notes.txt", "some notes\n");
        values = {{"data", shared_data("").string()},
                  {"in", inputs.path().string()},
                  {"out", out.path().string()}};
    }
    ToolRun tool_filled(const std::vector<std::string>& args) {
        std::vector<std::string> real;
        for (const auto& a : args) real.push_back(filled(a, values));
        return tool(real);
    }
    TempDir inputs;
    std::map<std::string, std::string> values;
};

const std::string kUnsupported =
    "Unsupported file type. Expected GeoTIFF/TIFF, COG, MBTiles, an Esri .tpk/.tpkx tile package, a 3D "
    "Tiles tileset (folder, .zip or .3tz), a LAS/LAZ point cloud, or vector data (GeoPackage, Shapefile, "
    "GeoJSON, FlatGeobuf, KML, GPX, CSV, .osm.pbf).";

// Each argument line with its whole standard output (one pattern a line),
// its whole standard error and its exit status. {data} is the sample folder,
// {in} a folder with notes.txt, {out} an empty folder.
TEST_F(Conventions, EachStreamCarriesItsOwnLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out;  // regular expressions, one per line
        std::string err;
    };
    const std::string usage_tail = "\nUsage:";
    const std::string done = " \\([0-9.]+ (B|KB) in [0-9.]+ s\\)";
    const std::string batch_failures = "orvane-tiles: {in}/notes.txt: " + kUnsupported +
                                       "\norvane-tiles: {in}/missing.tif: \u201cmissing.tif\u201d does not exist.\n";
    const Case cases[] = {
        // Failures on standard error, one line each naming the input; progress
        // and results on standard output, one line per input when it ends.
        {{"convert", "{in}/notes.txt", "{in}/missing.tif", "{data}/geotiff/byte.tif", "--out", "{out}"},
         1,
         {"byte\\.tif: Writing Cloud-Optimized GeoTIFF", "byte\\.tif: done \u2192 {out}/byte_cog\\.tif" + done,
          "1 converted, 2 failed"},
         batch_failures},
        // Quiet: only the failures and the count.
        {{"convert", "-q", "{in}/notes.txt", "{in}/missing.tif", "{data}/geotiff/byte.tif", "-o", "{out}/q"},
         1, {"1 converted, 2 failed"}, batch_failures},
        // JSON keeps everything on standard output.
        {{"convert", "--json", "--quiet", "{in}/missing.tif", "-o", "{out}/j"},
         1,
         {R"(\{"id":"1","inputPath":"{in}/missing\.tif","status":"failed","error":"“missing\.tif” does not exist\."\})"},
         ""},
        // Short options.
        {{"convert", "-t", "pmtiles", "-j2", "-o", "{out}/s", "{data}/mbtiles/byte.mbtiles"},
         0,
         {"byte\\.mbtiles: Repacking to PMTiles", "byte\\.mbtiles: done \u2192 {out}/s/byte\\.pmtiles" + done,
          "1 converted"},
         ""},
        // A coordinate system given to an input that has its own is a note.
        {{"convert", "--crs", "4326", "-o", "{out}/c", "{data}/geotiff/byte.tif"},
         0,
         {"byte\\.tif: Writing Cloud-Optimized GeoTIFF", "byte\\.tif: done \u2192 {out}/c/byte_cog\\.tif" + done,
          "1 converted"},
         "orvane-tiles: {data}/geotiff/byte.tif: note: --crs EPSG:4326 is not used: this input has a "
         "coordinate system of its own (NAD27 / UTM zone 11N).\n"},
        // ...and in JSON, a field of the input's line.
        {{"convert", "--json", "-q", "--crs", "4326", "-o", "{out}/jc", "{data}/geotiff/byte.tif"},
         0,
         {R"(\{"id":"1","inputPath":"{data}/geotiff/byte\.tif","status":"done",.*"notes":\["--crs EPSG:4326 is not used: .*"\]\})"},
         ""},
        // Tile options for an input whose tiles are not made from a raster.
        {{"convert", "--tile-format", "png", "--tile-size", "512", "-o", "{out}/t", "{data}/mbtiles/byte.mbtiles"},
         0,
         {"byte\\.mbtiles: Repacking to PMTiles", "byte\\.mbtiles: done \u2192 {out}/t/byte\\.pmtiles" + done,
          "1 converted"},
         "orvane-tiles: {data}/mbtiles/byte.mbtiles: note: --tile-format and --tile-size are not used: only the tiles "
         "made from a GeoTIFF take them.\n"},
        // ...and for a raster made into a COG, which has no tiles of that kind.
        {{"convert", "--tile-format", "png", "-o", "{out}/tc", "{data}/geotiff/byte.tif"},
         0,
         {"byte\\.tif: Writing Cloud-Optimized GeoTIFF", "byte\\.tif: done \u2192 {out}/tc/byte_cog\\.tif" + done,
          "1 converted"},
         "orvane-tiles: {data}/geotiff/byte.tif: note: --tile-format is not used: only PMTiles outputs take it; "
         "add --to pmtiles.\n"},
        // Contradictions are usage errors before any work: nothing is made.
        {{"convert", "--min-zoom", "5", "--max-zoom", "2", "-o", "{out}/never", "{data}/geotiff/byte.tif"},
         2, {}, "orvane-tiles: --min-zoom 5 is above --max-zoom 2; the lowest level can't be above the highest" + usage_tail},
        {{"convert", "-q", "-v", "-o", "{out}/never", "{data}/geotiff/byte.tif"},
         2, {}, "orvane-tiles: --quiet and --verbose ask for opposite things; pass one of them" + usage_tail},
        {{"convert", "--to", "cog", "--max-zoom", "9", "-o", "{out}/never", "{data}/geotiff/byte.tif"},
         2, {}, "orvane-tiles: --max-zoom shapes PMTiles and MBTiles outputs only, not --to cog" + usage_tail},
        {{"convert", "--out", "-", "{data}/geotiff/byte.tif"},
         2, {}, "orvane-tiles: --out takes a folder, not \"-\" (write ./- for a folder of that name)" + usage_tail},
        {{"convert", "-o"}, 2, {}, "orvane-tiles: option -o needs a value" + usage_tail},
        // Inspection: one line per argument, its path first.
        {{"inspect", "{in}/notes.txt"},
         0,
         {R"(\{"inputPath":"{in}/notes\.txt","kind":"unknown","validation":\{"code":"unsupported",.*)"},
         ""},
    };
    // The folders as they stand in a pattern.
    std::map<std::string, std::string> escaped_values;
    for (const auto& [name, value] : values) {
        escaped_values[name] = std::regex_replace(value, std::regex(R"([.^$|()\[\]{}*+?\\])"), "\\$&");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun r = tool_filled(c.args);
        EXPECT_EQ(r.status, c.status) << joined(r.lines) << r.err;
        const std::string err = filled(c.err, values);
        if (c.err.ends_with(usage_tail)) {
            EXPECT_TRUE(r.err.starts_with(err)) << r.err;
        } else {
            EXPECT_EQ(r.err, err);
        }
        ASSERT_EQ(r.lines.size(), c.out.size()) << joined(r.lines);
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            const std::string pattern = filled(c.out[i], escaped_values);
            EXPECT_TRUE(std::regex_match(r.lines[i], std::regex(pattern))) << r.lines[i] << "\n" << pattern;
        }
    }
    EXPECT_FALSE(fs::exists(out.path() / "never"));
}

// A lone argument is a request only when it is JSON of an object or an array
// and no file of that name exists.
TEST_F(Conventions, NamesThatLookLikeJsonArePaths) {
    for (const std::string name : {"[draft] site.tif", "{x}.tif"}) {
        SCOPED_TRACE(name);
        fs::copy_file(shared_data("geotiff/byte.tif"), inputs.path() / name);
    }
    write_bytes(inputs.path() / "[1]", "not a raster");
    struct Case {
        std::string argument;
        int status;
        std::string err;
        std::string made;  // the output in {in}, if any
    };
    const Case cases[] = {
        {"[draft] site.tif", 0, "", "[draft] site_cog.tif"},
        {"{x}.tif", 0, "", "{x}_cog.tif"},
        // Valid JSON, but a file of that name is there.
        {"[1]", 1, "orvane-tiles: [1]: " + kUnsupported + "\n", ""},
        // No such file: the request form, in the decoder's words.
        {"[2]", 2, "orvane-tiles: invalid request: invalid length 1: expected an object or an array of 6 elements\n", ""},
        // Neither JSON nor a file.
        {"{y}.tif", 1, "orvane-tiles: {y}.tif: \u201c{y}.tif\u201d does not exist.\n", ""},
        // JSON cut short: both readings are refused, in one sentence.
        {R"({"id":"j")", 1,
         "orvane-tiles: {\"id\":\"j\": \u201c{\"id\":\"j\"\u201d does not exist; read as a conversion request, "
         "it is not valid JSON: parse error at line 1, column 10: ",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Relative to the inputs' folder, as a user types it there.
        const ToolRun r = run("/bin/sh", {"-c", "cd \"$1\" && exec \"$0\" convert \"$2\"", kTool.string(),
                                          inputs.path().string(), c.argument});
        EXPECT_EQ(r.status, c.status) << joined(r.lines) << r.err;
        if (c.err.ends_with(": ")) {
            EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        if (!c.made.empty()) EXPECT_TRUE(fs::exists(inputs.path() / c.made));
        if (c.argument.starts_with("[draft]")) {
            const ToolRun described = tool({"inspect", (inputs.path() / c.argument).string()});
            ASSERT_EQ(described.lines.size(), 1u);
            EXPECT_EQ(Json::parse(described.lines[0]).at("kind"), "geotiff");
        }
    }
}

TEST_F(Conventions, TheOutFolderIsMadeOnceOrTheRunEndsBeforeAnyWork) {
    // Nested and missing: made with its parents, once, for every input.
    const fs::path nested = out.path() / "a" / "b" / "c";
    const ToolRun made = tool({"convert", shared_data("geotiff/byte.tif").string(),
                               shared_data("mbtiles/byte.mbtiles").string(), "--out", nested.string()});
    EXPECT_EQ(made.status, 0) << joined(made.lines) << made.err;
    EXPECT_EQ(entries(nested), (std::vector<std::string>{"byte.pmtiles", "byte_cog.tif"}));

    // A file where the folder should be: one sentence, nothing else.
    write_bytes(out.path() / "file", "x");
    for (const fs::path& bad : {out.path() / "file", out.path() / "file" / "sub"}) {
        SCOPED_TRACE(bad);
        const ToolRun r = tool({"convert", shared_data("geotiff/byte.tif").string(),
                                shared_data("mbtiles/byte.mbtiles").string(), "-o", bad.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.lines.empty()) << joined(r.lines);
        EXPECT_TRUE(r.err.starts_with("orvane-tiles: couldn't create the output folder \u201c" + bad.string() +
                                      "\u201d: "))
            << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST_F(Conventions, AnOutputThatExistsIsKeptUnlessForced) {
    const std::string tif = shared_data("geotiff/byte.tif").string();
    const std::string mbtiles = shared_data("mbtiles/byte.mbtiles").string();
    TempDir fresh;
    ASSERT_EQ(tool({"convert", tif, "-o", fresh.path().string()}).status, 0);
    const std::string cog = read_bytes(fresh.path() / "byte_cog.tif");
    ASSERT_FALSE(cog.empty());

    const fs::path output = out.path() / "byte_cog.tif";
    write_bytes(output, "earlier work");
    // Refused for that input; the other goes on.
    const ToolRun kept = tool({"convert", tif, mbtiles, "-o", out.path().string()});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "orvane-tiles: " + tif + ": \u201cbyte_cog.tif\u201d exists; pass --force to replace it.\n");
    EXPECT_EQ(read_bytes(output), "earlier work");
    EXPECT_TRUE(fs::exists(out.path() / "byte.pmtiles"));
    EXPECT_EQ(kept.lines.back(), "1 converted, 1 failed");

    // A link at the output's name counts as the output, even a dangling one.
    const fs::path link = out.path() / "byte.pmtiles";
    fs::remove(link);
    fs::create_symlink(out.path() / "nowhere", link);
    const ToolRun linked = tool({"convert", mbtiles, "-o", out.path().string()});
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove(link);

    const ToolRun forced = tool({"convert", "--force", tif, "-o", out.path().string()});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_bytes(output), cog);

    // The request form is the window's, which asks its own question first: it replaces.
    write_bytes(output, "earlier work");
    const ToolRun request = tool({"convert", Json::array({"r", tif, "geotiff", "cog", out.path().string(), false}).dump()});
    EXPECT_EQ(request.status, 0) << request.err;
    EXPECT_EQ(read_bytes(output), cog);
}

TEST_F(Conventions, VersionNamesTheToolAndEachEngine) {
    const ToolRun r = tool({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    ASSERT_EQ(r.lines.size(), 5u) << joined(r.lines);
    EXPECT_EQ(r.lines[0], std::string("orvane-tiles ") + ORVANE_VERSION);
    const std::regex version("[0-9]+\\.[0-9]+(\\.[0-9]+)?.*");
    const char* engines[] = {"GDAL ", "pmtiles ", "py3dtiles ", "tippecanoe "};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(r.lines[i + 1].starts_with(engines[i])) << r.lines[i + 1];
        EXPECT_TRUE(std::regex_match(r.lines[i + 1].substr(std::string(engines[i]).size()), version)) << r.lines[i + 1];
    }
}

// A copy of the tool with no engines beside it says which it misses, and fails.
TEST_F(Conventions, VersionWithoutTheEnginesNamesWhatIsMissing) {
    fs::create_directory(inputs.path() / "bin");
    const fs::path lone = inputs.path() / "bin" / "orvane-tiles";
    fs::copy_file(kTool, lone);
    const ToolRun r = run(lone, {"--version"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines, (std::vector<std::string>{std::string("orvane-tiles ") + ORVANE_VERSION, "GDAL (unknown)",
                                                 "pmtiles (unknown)", "py3dtiles (unknown)", "tippecanoe (unknown)"}));
    const std::string engines = (inputs.path() / "share" / "orvane-tile-converter" / "binaries").string();
    EXPECT_EQ(r.err, "orvane-tiles: GDAL not found at " + engines + "/gdal/bin/gdalinfo\n"
                     "orvane-tiles: pmtiles not found at " + engines + "/pmtiles\n"
                     "orvane-tiles: py3dtiles not found at " + engines + "/py3d/bin/python3\n"
                     "orvane-tiles: tippecanoe not found at " + engines + "/gdal/bin/tippecanoe\n");
}

// Verbose adds the engine's own text behind a failure; JSON carries it as "detail".
TEST_F(Conventions, VerboseShowsTheEnginesTextOfAFailure) {
    const std::string tpkx = shared_data("tpkx/Usa_lod5.tpkx").string();
    const ToolRun quiet = tool({"convert", "-q", tpkx, "--min-zoom", "8", "-o", out.path().string()});
    const ToolRun verbose = tool({"convert", "-v", tpkx, "--min-zoom", "8", "-o", out.path().string()});
    for (const ToolRun* r : {&quiet, &verbose}) {
        EXPECT_EQ(r->status, 1);
        EXPECT_TRUE(r->err.starts_with("orvane-tiles: " + tpkx + ": ")) << r->err;
        EXPECT_NE(r->err.find("holds none of the input's levels"), std::string::npos) << r->err;
    }
    EXPECT_EQ(quiet.lines, (std::vector<std::string>{"0 converted, 1 failed"}));
    EXPECT_GT(verbose.lines.size(), 1u);
    const ToolRun json = tool({"convert", "--json", "-q", tpkx, "--min-zoom", "8", "-o", out.path().string()});
    ASSERT_EQ(json.lines.size(), 1u);
    EXPECT_NE(Json::parse(json.lines[0]).at("detail").get<std::string>().find("holds none"), std::string::npos);
    EXPECT_TRUE(entries(out.path()).empty());
}


// However narrow the terminal, the path of an output is shortened only in
// its folder part: its file name is always whole, on its line and in the table.
TEST_F(Conventions, OnATerminalAnOutputsFileNameIsNeverCut) {
    const fs::path deep = out.path() / "a folder with a rather long name" / "and another one below it" / "tiles";
    const std::string long_name = "a_raster_with_a_long_descriptive_name_2026.tif";
    fs::copy_file(shared_data("geotiff/byte.tif"), inputs.path() / long_name);
    for (const int width : {60, 80}) {
        SCOPED_TRACE(width);
        const fs::path folder = deep / std::to_string(width);
        const ToolRun r = run(kPty, {std::to_string(width), kTool.string(), "convert", "--to", "pmtiles",
                                     (inputs.path() / long_name).string(),
                                     shared_data("mbtiles/byte.mbtiles").string(), "-o", folder.string()});
        EXPECT_EQ(r.status, 0) << joined(r.lines);
        const std::vector<std::string> screen = screen_lines(joined(r.lines));
        const std::string output_name = "a_raster_with_a_long_descriptive_name_2026.pmtiles";
        std::size_t whole = 0;
        for (const std::string& line : screen) {
            if (line.find(output_name) != std::string::npos) ++whole;
            // Lines fit where the file name leaves room.
            if (line.find("byte.pmtiles") != std::string::npos) EXPECT_LT(columns_of(line), std::size_t(width)) << line;
            if (line.find("byte.pmtiles") != std::string::npos) EXPECT_NE(line.find("\u2026"), std::string::npos) << line;
        }
        EXPECT_GE(whole, 2u) << "its done line and its table row:\n" << joined(screen);
        EXPECT_TRUE(std::ranges::any_of(screen, [](const std::string& l) { return l.starts_with("Input "); }));
        EXPECT_TRUE(fs::exists(folder / output_name));
    }
}

// Every option --help names is in the manual page, and the page names none
// that --help does not.
TEST(CliManual, ListsEveryOptionOfTheHelp) {
    std::ifstream page(fs::path(ORVANE_SOURCE_DIR) / "docs" / "orvane-tiles.1.in");
    const std::string manual{std::istreambuf_iterator<char>(page), {}};
    ASSERT_FALSE(manual.empty());
    std::set<std::string> in_help = help_options("inspect");
    in_help.merge(help_options("convert"));
    in_help.insert("--version");
    EXPECT_TRUE(in_help.contains("--force"));
    EXPECT_TRUE(in_help.contains("-o"));
    std::set<std::string> in_manual;
    // Options in the page are written with escaped dashes: \-\-out, \-o.
    const std::regex escaped("(\\\\-\\\\-|\\\\-)([a-z][a-z\\\\-]*)");
    for (auto it = std::sregex_iterator(manual.begin(), manual.end(), escaped); it != std::sregex_iterator(); ++it) {
        const std::string dashes = (*it)[1] == "\\-\\-" ? "--" : "-";
        in_manual.insert(dashes + std::regex_replace((*it)[2].str(), std::regex("\\\\-"), "-"));
    }
    for (const std::string& name : in_help) EXPECT_TRUE(in_manual.contains(name)) << name << " is not in the manual page";
    for (const std::string& name : in_manual) {
        if (name.starts_with("--")) {
            EXPECT_TRUE(in_help.contains(name) || name == "--help") << name << " is in the manual page only";
        }
    }
}

}  // namespace
}  // namespace orvane::cli_test

namespace orvane::cli_test {
namespace {

// --max-zoom above a raster's own level is a note naming that level, the one
// the PMTiles pyramid itself takes as its highest.
TEST_F(Conventions, MaxZoomAboveARastersOwnLevelIsANote) {
    for (const std::string sample : {"byte.tif", "RGB.byte.tif", "n43.tif", "small_world.tif"}) {
        SCOPED_TRACE(sample);
        const std::string input = shared_data("geotiff/" + sample).string();
        const ToolRun made = tool({"convert", "--to", "pmtiles", "-q", input, "-o", out.path().string()});
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string stem = sample.substr(0, sample.size() - 4);
        const int own = orvane::testing::read_pmtiles(out.path() / (stem + ".pmtiles")).max_zoom;
        // The output exists, so each run stops after its notes: nothing is rendered.
        const ToolRun above = tool({"convert", "--to", "pmtiles", "--max-zoom", std::to_string(own + 1), input,
                                    "-o", out.path().string()});
        const std::string level = "z" + std::to_string(own);
        EXPECT_NE(above.err.find(input + ": note: --max-zoom " + std::to_string(own + 1) +
                                 " is above this raster's own level, " + level + ": tiles above " + level +
                                 " are enlarged.\n"),
                  std::string::npos)
            << above.err;
        const ToolRun at = tool({"convert", "--to", "pmtiles", "--max-zoom", std::to_string(own), input, "-o",
                                 out.path().string()});
        EXPECT_EQ(at.err.find("note:"), std::string::npos) << at.err;
    }
}

// What gdalinfo users look for, on a terminal.
TEST_F(Conventions, OnATerminalInspectShowsSizeResolutionExtentAndLevels) {
    struct Case {
        std::string sample;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"geotiff/utmsmall.tif",
         {"  Raster size       100 \u00d7 100 pixels", "  Pixel size        60 m",
          "  Extent            x 440720 to 446720, y 3745320 to 3751320 (m)",
          "  Extent (degrees)  117.642\u00b0 W to 117.577\u00b0 W, 33.848\u00b0 N to 33.903\u00b0 N"}},
        {"geotiff/small_world.tif",
         {"  Raster size       400 \u00d7 200 pixels", "  Pixel size        0.9\u00b0",
          "  Extent            x -180.00 to 180.00, y -90.00 to 90.00 (\u00b0)"}},
        // The package's own levels, from its root.json.
        {"tpkx/Usa.tpkx", {"  Raster size       2,532 \u00d7 1,921 pixels", "  Zoom levels       0 to 5"}},
        {"tpkx/Usa_lod5.tpkx", {"  Zoom levels       5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const ToolRun r = run(kPty, {"80", kTool.string(), "inspect", shared_data(c.sample).string()});
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> screen = screen_lines(joined(r.lines));
        for (const std::string& row : c.rows) EXPECT_TRUE(has_line(screen, row)) << row << "\n" << joined(screen);
    }
}

}  // namespace
}  // namespace orvane::cli_test

namespace orvane::cli_test {
namespace {

// What bash completion offers for the words typed so far (the last one
// being completed), run in `dir`.
std::vector<std::string> completions(const fs::path& dir, const std::vector<std::string>& words) {
    const fs::path script = fs::path(ORVANE_SOURCE_DIR) / "packaging" / "bash-completion" / "orvane-tiles";
    std::vector<std::string> args = {"-c",
                                     "cd \"$1\" && source \"$2\" && shift 2 && COMP_WORDS=(orvane-tiles \"$@\") && "
                                     "COMP_CWORD=$# && _orvane_tiles && printf '%s\\n' \"${COMPREPLY[@]}\"",
                                     "bash", dir.string(), script.string()};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<std::string> offered = run("/bin/bash", args).lines;
    std::erase(offered, "");
    std::ranges::sort(offered);
    return offered;
}

TEST_F(Conventions, BashCompletesCommandsOptionsFormatsAndPaths) {
    fs::create_directory(inputs.path() / "tiles");
    write_bytes(inputs.path() / "[draft] site.tif", "x");
    using Words = std::vector<std::string>;
    EXPECT_EQ(completions(inputs.path(), {"con"}), Words{"convert"});
    EXPECT_EQ(completions(inputs.path(), {"convert", "--to", ""}), (Words{"3tz", "cog", "mbtiles", "pmtiles"}));
    EXPECT_EQ(completions(inputs.path(), {"convert", "-t", "p"}), Words{"pmtiles"});
    EXPECT_EQ(completions(inputs.path(), {"convert", "x.tif", "-o", "t"}), Words{"tiles"});
    EXPECT_EQ(completions(inputs.path(), {"convert", "[d"}), Words{"[draft] site.tif"});
    EXPECT_EQ(completions(inputs.path(), {"inspect", "--"}), (Words{"--help", "--json", "--sample"}));

    // Every option of convert's help is offered.
    const Words offered = completions(inputs.path(), {"convert", "-"});
    for (const std::string& name : help_options("convert")) {
        EXPECT_TRUE(std::ranges::find(offered, name) != offered.end()) << name << " is not completed";
    }
}

}  // namespace
}  // namespace orvane::cli_test
