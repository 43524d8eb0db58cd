#include "engines/failure_sentence.hpp"

#include "base/size_text.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace orvane {
namespace {

struct SentenceCase {
    const char* engine;     // who wrote the text
    std::string text;       // as the runner, the reader or the library words it
    std::string input;      // the input's file name
    std::string sentence;   // "" when no row may match
};

const FailureFacts kOut{"", "/data/out", 12 * 1024 * 1024};

FailureFacts facts_for(const std::string& input) {
    FailureFacts facts = kOut;
    facts.input_name = input;
    return facts;
}

// Texts captured from the real engines of resources/ (and from SQLite, the
// ZIP reader and the system) when they met each fault.
TEST(FailureSentence, RealEngineTextsBecomeSentencesAboutTheFile) {
    const SentenceCase cases[] = {
        {"gdal_translate", "gdal_translate failed: ERROR 4: /tmp/in/vanishing.tif: No such file or directory",
         "vanishing.tif",
         "\u201Cvanishing.tif\u201D is no longer there: it was moved, renamed or deleted. Add it again from "
         "where it is now."},
        {"pmtiles", "pmtiles: error: <input>: stat /tmp/errcap/nothere.mbtiles: no such file or directory",
         "nothere.mbtiles",
         "\u201Cnothere.mbtiles\u201D is no longer there: it was moved, renamed or deleted. Add it again from "
         "where it is now."},
        {"gdal_translate",
         "gdal_translate failed: ERROR 1: truncated.tif: TIFFReadDirectory:Failed to read directory at offset 1710410",
         "truncated.tif",
         "\u201Ctruncated.tif\u201D is damaged or cut short: GDAL can't read its image data. Copy it again from "
         "its source."},
        {"gdalinfo",
         "gdalinfo failed: ERROR 1: trunc.tif: TIFFFetchDirectory:trunc.tif: Can not read TIFF directory count\n"
         "ERROR 1: trunc.tif: TIFFReadDirectory:Failed to read directory at offset 1710410\n"
         "gdalinfo failed - unable to open 'trunc.tif'.\n",
         "trunc.tif",
         "\u201Ctrunc.tif\u201D is damaged or cut short: GDAL can't read its image data. Copy it again from its "
         "source."},
        {"gdalinfo",
         "gdalinfo failed: ERROR 4: `fake.tif' not recognized as being in a supported file format.\n"
         "gdalinfo failed - unable to open 'fake.tif'.\n",
         "fake.tif", "\u201Cfake.tif\u201D isn't a GeoTIFF (GDAL can't read it as an image)."},
        {"SQLite", "\u201Ccorrupt.mbtiles\u201D is damaged and can't be read as an MBTiles database: database disk "
                   "image is malformed.",
         "corrupt.mbtiles",
         "\u201Ccorrupt.mbtiles\u201D is damaged: SQLite reports its database as malformed. Copy or export it again."},
        {"pmtiles", "pmtiles failed: Failed to convert /in/bad.mbtiles, Failed to create SQL statement, file is "
                    "not a database: file is not a database",
         "bad.mbtiles", "\u201Cbad.mbtiles\u201D isn't an MBTiles database (SQLite can't read it as a database)."},
        {"ZIP reader", "\u201Cfault.tpk\u201D isn't a readable .tpk (zip): no end of central directory record",
         "fault.tpk",
         "\u201Cfault.tpk\u201D is damaged or incomplete: its ZIP archive can't be read. Copy it again from its source."},
        {"ZIP reader", "copy of \u201Cparent.b3dm\u201D failed: unexpected end of file", "site.3tz",
         "\u201Csite.3tz\u201D is damaged or incomplete: its ZIP archive can't be read. Copy it again from its source."},
        {"ZIP reader", "Not a readable zip: truncated central directory", "site.3tz",
         "\u201Csite.3tz\u201D is damaged or incomplete: its ZIP archive can't be read. Copy it again from its source."},
        {"ZIP reader", "\u201Ccut.tpkx\u201D isn't a readable .tpkx (zip): central directory lies outside the file",
         "cut.tpkx",
         "\u201Ccut.tpkx\u201D is damaged or incomplete: its ZIP archive can't be read. Copy it again from its source."},
        {"ZIP reader",
         "\u201Ccut.tpkx\u201D isn't a readable .tpkx (zip): data of \u201Croot.json\u201D runs past the central directory",
         "cut.tpkx",
         "\u201Ccut.tpkx\u201D is damaged or incomplete: its ZIP archive can't be read. Copy it again from its source."},
        {"ZIP reader", "\u201Cphoto.tpkx\u201D isn't a readable .tpkx (zip): not a ZIP archive", "photo.tpkx",
         "\u201Cphoto.tpkx\u201D isn't an Esri .tpkx tile package (it isn't a ZIP archive)."},
        {"ZIP reader", "Not a readable zip: not a ZIP archive", "site.3tz", "\u201Csite.3tz\u201D isn't a ZIP archive."},
        {"gdal_translate",
         "gdal_translate failed: ERROR 1: TIFFWriteDirectoryTagData:IO error writing tag data (No space left on device)",
         "RGB.byte.tif",
         "There isn't enough space on the disk of \u201C/data/out\u201D (12 MB free) for the output of "
         "\u201CRGB.byte.tif\u201D. Free some space or choose another output folder."},
        {"pmtiles", "pmtiles failed: Failed to convert /in/world_l1.mbtiles, Failed to copy data to outfile, write "
                    "/data/out/world_l1.__tmp.cqJWIk/world_l1.__tmp.pmtiles: copy_file_range: no space left on device",
         "world_l1.mbtiles",
         "There isn't enough space on the disk of \u201C/data/out\u201D (12 MB free) for the output of "
         "\u201Cworld_l1.mbtiles\u201D. Free some space or choose another output folder."},
        // tippecanoe names the full disk, then crashes on it.
        {"tippecanoe",
         "tippecanoe failed: small/pts.__tmp.tIqqpe/layer0.fgb: Write to temporary file failed: No space left on "
         "device (killed by signal 11 (SIGSEGV))",
         "pts.gpkg",
         "There isn't enough space on the disk of \u201C/data/out\u201D (12 MB free) for the output of "
         "\u201Cpts.gpkg\u201D. Free some space or choose another output folder."},
        // tippecanoe reading a GeoJSON itself: a point without coordinates.
        {"tippecanoe",
         "tippecanoe failed: /tmp/fp/emptycoord.geojson:1: malformed point: in JSON object {\"type\":\"Feature\","
         "\"properties\":{\"a\":1},\"geometry\":{\"type\":\"Point\",\"coordinates\":[]}}",
         "emptycoord.geojson",
         "\u201Cemptycoord.geojson\u201D holds a feature that can't be tiled (line 1: malformed point). Correct or "
         "remove it, or save the file again from GDAL or QGIS."},
        // ogr2ogr says nothing: the vector chain saw the work folder full.
        {"ogr2ogr",
         "ogr2ogr failed: 0...10...20...30...40...50...60...70...80...90...100 - done. (no space left on device for "
         "the features in small/pts.__tmp.PiS4zV)",
         "pts.gpkg",
         "There isn't enough space on the disk of \u201C/data/out\u201D (12 MB free) for the output of "
         "\u201Cpts.gpkg\u201D. Free some space or choose another output folder."},
        {"SQLite", "writing tile: database or disk is full", "site.tpk",
         "There isn't enough space on the disk of \u201C/data/out\u201D (12 MB free) for the output of "
         "\u201Csite.tpk\u201D. Free some space or choose another output folder."},
        {"system", "couldn't create a work folder in \u201C/data/out\u201D: Read-only file system", "a.tif",
         "\u201C/data/out\u201D is on a read-only disk, so the output of \u201Ca.tif\u201D can't be written there. "
         "Choose another output folder."},
        {"system", "couldn't create a work folder in \u201C/data/out\u201D: Permission denied", "a.tif",
         "Orvane isn't allowed to write in \u201C/data/out\u201D, so the output of \u201Ca.tif\u201D can't be saved "
         "there. Choose another output folder."},
        {"gdal_translate", "gdal_translate failed: ERROR 4: /home/u/secret.tif: Permission denied", "secret.tif",
         "Orvane isn't allowed to read \u201Csecret.tif\u201D. Check the file's permissions, or copy it to a "
         "folder of yours."},
        {"system", "reading tile 3/1/2: Cannot allocate memory", "big.tpk",
         "The computer ran out of memory while working on \u201Cbig.tpk\u201D. Close other programs and try again."},
        {"python3", "point-cloud tiler failed: MemoryError", "survey.laz",
         "The computer ran out of memory while working on \u201Csurvey.laz\u201D. Close other programs and try again."},
        {"runner", "engine not found: /opt/orvane/binaries/gdal/bin/gdalwarp", "dem.tif",
         "Orvane's gdalwarp engine is missing or can't be started, so \u201Cdem.tif\u201D can't be opened. This "
         "installation of Orvane is incomplete: reinstall it."},
        {"runner", "Couldn't read this .tpkx: engine not found: /opt/orvane/binaries/gdal/bin/gdalinfo", "a.tpkx",
         "Orvane's gdalinfo engine is missing or can't be started, so \u201Ca.tpkx\u201D can't be opened. This "
         "installation of Orvane is incomplete: reinstall it."},
        {"runner", "failed to start /opt/orvane/binaries/pmtiles: Exec format error", "a.mbtiles",
         "Orvane's pmtiles engine is missing or can't be started, so \u201Ca.mbtiles\u201D can't be opened. This "
         "installation of Orvane is incomplete: reinstall it."},
        {"gdalwarp", "gdalwarp failed: Processing /tmp/errcap/big.tif [1/1] : 0 (killed by signal 9 (SIGKILL))",
         "big.tif",
         "The gdalwarp engine was stopped from outside Orvane (SIGKILL) while working on \u201Cbig.tif\u201D, often because the "
         "computer ran out of memory. Close other programs and try again."},
        {"gdal_translate", "gdal_translate failed: see logs (killed by signal 11 (SIGSEGV))", "a.tif",
         "The gdal_translate engine crashed (SIGSEGV) while working on \u201Ca.tif\u201D. That is a fault of this installation "
         "of Orvane, not of your file: reinstall Orvane, and report it if it happens again."},
        {"python3", "point-cloud tiler failed: error: buffer size must be a multiple of element size", "trl.las",
         "The point-cloud tiler couldn't read the points of \u201Ctrl.las\u201D: the file may be damaged or cut "
         "short. Copy it again, or save it again as LAS or LAZ in CloudCompare or PDAL."},
        {"python3", "Couldn't read this point cloud: not a readable LAS/LAZ file: Invalid file signature \"b'garb'\"",
         "g.laz", "\u201Cg.laz\u201D isn't a LAS/LAZ point cloud (its header isn't a LAS header)."},
        {"gdalwarp", "gdalwarp failed: Processing /in/fault.tif [1/1] : 0ERROR 1: Cannot read 4500 bytes at offset 6696604",
         "fault.tif",
         "\u201Cfault.tif\u201D is damaged or cut short: GDAL can't read its image data. Copy it again from its "
         "source."},
        {"system", "couldn't create a work folder in \u201C/data/out\u201D: No such file or directory", "a.tif",
         "The output folder \u201C/data/out\u201D is no longer there. Choose the output folder again."},

        // Texts that must keep their own words.
        {"runner", "cancelled", "a.tif", ""},
        {"own", "the output would replace the input: \u201C/data/out/a_cog.tif\u201D", "a_cog.tif", ""},
        {"gdal_translate", "gdal_translate failed: ERROR 3: Cannot create metadata table", "a.tif", ""},
        {"pmtiles", "pmtiles failed: see logs", "a.mbtiles", ""},
        {"own", "this .tpk contains no tile bundles.", "a.tpk", ""},
        {"own", "\u201Ctxt.mbtiles\u201D isn't an MBTiles file: it is not an SQLite database.", "txt.mbtiles", ""},
        {"own", "\u201Ca.tif\u201D has no coordinate system. Orvane can't place it on the map.", "a.tif", ""},
        // A file whose name holds a phrase is not that fault.
        {"gdal_translate", "gdal_translate failed: ERROR 6: bad option for Permission_denied_copy.tif", "x.tif", ""},
    };
    for (const SentenceCase& c : cases) {
        SCOPED_TRACE(std::string(c.engine) + ": " + c.text);
        std::optional<std::string> sentence = failure_sentence(c.text, facts_for(c.input));
        if (c.sentence.empty()) {
            EXPECT_EQ(sentence, std::nullopt);
            continue;
        }
        ASSERT_TRUE(sentence);
        EXPECT_EQ(*sentence, c.sentence);
    }
}

// Engines that say nothing of the cause: what Orvane sees for itself (the
// input gone, the output's disk all but full) names it.
TEST(FailureSentence, FactsNameTheCauseTheEngineDoesNotSay) {
    const std::string tiles = "gdal_translate failed: ERROR 3: Cannot create tiles table";
    const std::string malformed =
        "gdal_translate failed: ERROR 1: sqlite3_step(SELECT tile_row FROM partial_tiles WHERE zoom_level = 5) failed: "
        "database disk image is malformed";
    const std::string opened = "gdalwarp failed: ERROR 4: Failed to open source file /in/fault.tif";
    const std::string full = "There isn't enough space on the disk of \u201C/data/out\u201D (60 KB free) for the output "
                             "of \u201Cfault.tpkx\u201D. Free some space or choose another output folder.";
    const std::string gone = "\u201Cfault.tif\u201D is no longer there: it was moved, renamed or deleted. Add it again "
                             "from where it is now.";
    const struct {
        std::string text;
        FailureFacts facts;
        std::optional<std::string> sentence;
    } cases[] = {
        {tiles, {"fault.tpkx", "/data/out", 60 * 1024, false}, full},
        {malformed, {"fault.tpkx", "/data/out", 60 * 1024, false}, full},
        {tiles, {"fault.tpkx", "/data/out", 12 * 1024 * 1024, false}, std::nullopt},
        {tiles, {"fault.tpkx", "/data/out", std::nullopt, false}, std::nullopt},
        {opened, {"fault.tif", "/data/out", 12 * 1024 * 1024, true}, gone},
        {opened, {"fault.tif", "/data/out", 12 * 1024 * 1024, false}, std::nullopt},
        {"gdal_translate failed: ERROR 5: GDALWarpOptions.Validate(): hSrcDS is not set.",
         {"fault.tif", "/data/out", std::nullopt, true}, gone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_sentence(c.text, c.facts), c.sentence) << c.text;
    }
}

TEST(FailureSentence, EverySentenceStartsWithACapitalAndEndsWithAFullStop) {
    const std::string texts[] = {
        "gdal_translate failed: ERROR 4: x: No such file or directory",
        "gdal_translate failed: see logs (killed by signal 9 (SIGKILL))",
        "engine not found: /x/pmtiles",
        "write failed: No space left on device",
        "point-cloud tiler failed: error: boom",
    };
    for (const FailureFacts& facts : {FailureFacts{}, FailureFacts{"a.tif", "", std::nullopt}, kOut}) {
        for (const std::string& text : texts) {
            std::optional<std::string> sentence = failure_sentence(text, facts);
            ASSERT_TRUE(sentence) << text;
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(sentence->front())) ||
                        sentence->starts_with("\u201C"))
                << *sentence;
            EXPECT_TRUE(sentence->ends_with(".")) << *sentence;
            EXPECT_EQ(sentence->find('\n'), std::string::npos) << *sentence;
        }
    }
}

TEST(FailureSentence, FreeSpaceIsWrittenAsTheCardsWriteSizes) {
    EXPECT_EQ(size_text(0), "0 B");
    EXPECT_EQ(size_text(1023), "1023 B");
    EXPECT_EQ(size_text(1536), "1.5 KB");
    EXPECT_EQ(size_text(10240), "10 KB");
    EXPECT_EQ(size_text(5ull << 30), "5.0 GB");
}

}  // namespace
}  // namespace orvane
