// The .tpk branch of inspect_path over the sample packages and packages made
// for each way a package is accepted or rejected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "inspect/inspect_path.hpp"
#include "support/temp_dir.hpp"
#include "support/tpk_maker.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace orvane::testing;

const fs::path kData = ORVANE_SHARED_DATA;
const AppHandle kApp{ORVANE_RESOURCES};

InspectResult inspect(const fs::path& path) {
    auto result = inspect_path(kApp, path.string());
    EXPECT_TRUE(result) << path;
    return result.value_or(InspectResult{});
}

// The reader's own text stays behind a sentence as its detail ("" when the
// message is the reader's text itself).
void expect_rejected(const InspectResult& result, const std::string& message, const std::string& detail = "") {
    EXPECT_EQ(result.kind, "tpk");
    EXPECT_EQ(result.validation, (Validation{"unsupported", message, detail}));
    EXPECT_EQ(result.nativeMaxZoom, std::nullopt);
    EXPECT_EQ(result.minZoomFloor, 0u);
    EXPECT_EQ(result.epsg, std::nullopt);
    EXPECT_TRUE(result.outputs.empty());
}

TEST(TpkInspect, SamplePackages) {
    struct Case {
        const char* file;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> levels;
        std::string message;
    };
    const Case cases[] = {
        {"tpk/states_filled.tpk", std::pair{0u, 4u}, ""},
        {"tpk/alt_root_name.tpk", std::pair{0u, 1u}, ""},
        {"tpk/nonstandard_zoom_levels.tpk", std::pair{2u, 4u}, ""},
        {"tpkx/Usa.tpkx", std::pair{0u, 5u}, ""},
        {"tpkx/Usa_lod5.tpkx", std::pair{5u, 5u}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const InspectResult result = inspect(kData / c.file);
        EXPECT_EQ(result.sizeBytes, fs::file_size(kData / c.file));
        if (!c.levels) {
            expect_rejected(result, c.message);
            continue;
        }
        EXPECT_EQ(result.kind, fs::path(c.file).extension() == ".tpkx" ? "tpkx" : "tpk");
        EXPECT_EQ(result.validation, ok());
        EXPECT_EQ(result.minZoomFloor, c.levels->first);
        EXPECT_EQ(result.nativeMaxZoom, c.levels->second);
        EXPECT_EQ(result.epsg, 3857u);
        EXPECT_EQ(result.crsName, "Web Mercator");
        EXPECT_EQ(result.outputs, (std::vector<std::string>{"pmtiles", "mbtiles"}));
    }
}

TEST(TpkInspect, MadePackages) {
    ConfFields levels_0_to_19;
    levels_0_to_19.lods.clear();
    for (unsigned level = 0; level <= 19; ++level) {
        levels_0_to_19.lods.emplace_back(std::to_string(level),
                                         std::to_string(156543.03392804097 / (1u << level)));
    }
    struct Case {
        const char* what;
        TpkMaker package;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> levels;
        std::string message = "";
    };
    const Case cases[] = {
        {"levels 0 to 19", TpkMaker().conf(levels_0_to_19).member({"L/_alllayers/L00/R0000C0000.bundle", ""}),
         std::pair{0u, 19u}},
        {"bundle folder and suffix in capitals",
         TpkMaker().conf().member({"Layers/_ALLLAYERS/L00/R0000C0000.BUNDLE", ""}), std::pair{0u, 2u}},
        {"configuration at the root and under Layers: the second one is read",
         TpkMaker().conf({.wkid = "4326"}, "conf.xml").conf({}, "cache/Layers/conf.xml")
             .member({"cache/Layers/_alllayers/L00/R0000C0000.bundle", ""}),
         std::pair{0u, 2u}},
        {"configuration named CONF.XML", TpkMaker().conf({}, "CONF.XML").member({"_alllayers/a.bundle", ""}),
         std::pair{0u, 2u}},
        {"bundles outside any _alllayers folder",
         TpkMaker().conf().member({"Layers/L00/R0000C0000.bundle", ""}), std::nullopt,
         "This .tpk contains no tile bundles."},
        {"no configuration", TpkMaker().member({"Layers/_alllayers/L00/R0000C0000.bundle", ""}),
         std::nullopt, "No conf.xml found inside this .tpk."},
        {"a document type declaration",
         TpkMaker().conf({.prolog = "<!DOCTYPE x SYSTEM \"file:///etc/passwd\">"}).member(
             {"Layers/_alllayers/L00/R0000C0000.bundle", ""}),
         std::nullopt, "Conf.xml parse error: document type declarations are not allowed"},
        {"a deflate bomb as conf.xml",
         TpkMaker().member({"Layers/conf.xml", std::string(64u << 20, ' '), true}), std::nullopt,
         "Reading Layers/conf.xml: \u201CLayers/conf.xml\u201D is too large (67108864 bytes, limit 8388608)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir.path() / "made.tpk";
        c.package.write(path);
        const InspectResult result = inspect(path);
        if (!c.levels) {
            expect_rejected(result, c.message);
            continue;
        }
        EXPECT_EQ(result.validation, ok());
        EXPECT_EQ(result.minZoomFloor, c.levels->first);
        EXPECT_EQ(result.nativeMaxZoom, c.levels->second);
    }
}

TEST(TpkInspect, FilesThatAreNoPackage) {
    TempDir dir;
    std::ofstream(dir.path() / "text.tpk") << "not a zip";
    expect_rejected(inspect(dir.path() / "text.tpk"),
                    "\u201Ctext.tpk\u201D isn't an Esri .tpk tile package (it isn't a ZIP archive).",
                    "\u201Ctext.tpk\u201D isn't a readable .tpk (zip): not a ZIP archive");
    expect_rejected(inspect(dir.path() / "missing.tpk"), "\u201Cmissing.tpk\u201D does not exist.");
    // A NUL byte would cut the path short: text.tpk must not be read instead.
    const std::string cut = (dir.path() / "text.tpk").string() + std::string(1, '\0') + "x.tpk";
    expect_rejected(inspect(cut),
                    "\u201Ctext.tpk?x.tpk\u201D is no longer there: it was moved, renamed or deleted. Add it again "
                    "from where it is now.",
                    "can't open " + cut + ": No such file or directory");
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void put_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A package cut short or whose records point outside it is damaged; a file
// that was never a ZIP archive is no package.
TEST(TpkxInspect, CutShortOrNoPackageAtAll) {
    const std::string usa = file_bytes(kData / "tpkx" / "Usa.tpkx");
    // Usa.tpkx has no archive comment: its end record is its last 22 bytes.
    const std::size_t directory = le32(usa, usa.size() - 22 + 16);
    std::string runs_past = usa;
    put_le32(runs_past, directory + 20, static_cast<std::uint32_t>(directory + 1));  // first entry's compressed size
    const std::string damaged = "is damaged or incomplete: its ZIP archive can't be read. Copy it again from its "
                                "source.";
    const std::string no_package = "isn't an Esri .tpkx tile package (it isn't a ZIP archive).";
    const struct {
        const char* what;
        std::string bytes;
        std::string message;  // after the quoted name
        std::string reader;   // the reader's text behind it
    } cases[] = {
        {"cut in half", usa.substr(0, usa.size() / 2), damaged, "no end of central directory record"},
        {"all but its last 10 bytes", usa.substr(0, usa.size() - 10), damaged, "no end of central directory record"},
        {"its middle left out, its directory kept", usa.substr(0, 100000) + usa.substr(directory), damaged,
         "central directory lies outside the file"},
        {"an entry whose data runs past the directory", runs_past, damaged, "runs past the central directory"},
        {"a tar archive", file_bytes(kData / "tpkx" / "Layers.tar"), no_package, "not a ZIP archive"},
        {"a GeoTIFF", file_bytes(kData / "geotiff" / "byte.tif"), no_package, "not a ZIP archive"},
        {"an empty file", "", no_package, "not a ZIP archive"},
    };
    TempDir dir;
    const fs::path path = dir.path() / "made.tpkx";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        const InspectResult result = inspect(path);
        EXPECT_EQ(result.kind, "tpkx");
        EXPECT_EQ(result.validation.code, "unsupported");
        EXPECT_EQ(result.validation.message, "\u201Cmade.tpkx\u201D " + c.message);
        EXPECT_TRUE(result.validation.detail.starts_with("\u201Cmade.tpkx\u201D isn't a readable .tpkx (zip): "))
            << result.validation.detail;
        EXPECT_NE(result.validation.detail.find(c.reader), std::string::npos) << result.validation.detail;
        EXPECT_TRUE(result.outputs.empty());
    }
}

}  // namespace
}  // namespace orvane
