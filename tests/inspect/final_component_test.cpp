#include "base/final_component.hpp"

#include <gtest/gtest.h>

#include "base/unicode_lower.hpp"

namespace orvane {
namespace {

TEST(FinalComponent, NamesAndExtensions) {
    const struct {
        const char* path;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/data/MAP.TIF", "MAP.TIF", "tif"},
        {"/data/scan.tiff", "scan.tiff", "tiff"},
        {"/data/data.tar.gz", "data.tar.gz", "gz"},
        {"/data/README", "README", ""},
        {"/data/.mbtiles", ".mbtiles", ""},     // only a leading dot
        {"/data/..mbtiles", "..mbtiles", "mbtiles"},
        {"/data/name.", "name.", ""},
        {"/data/set.zip/", "set.zip", "zip"},   // a trailing slash is passed over
        {"/data/set.3tz/.", "set.3tz", "3tz"},
        {"relative.laz", "relative.laz", "laz"},
        {"/data/with space.Las", "with space.Las", "las"},
        {"/data/..", "file", ""},
        {"/", "file", ""},
        {"", "file", ""},
        {".", "file", ""},
        {"/data/bad\xFF.tif", "file", "tif"},   // the extension itself is valid UTF-8
        {"/data/x.t\xFF", "file", ""},
        {"/data/carte.T\xC3\x8F" "F", "carte.T\xC3\x8F" "F", "t\xC3\xAF" "f"},  // TÏF: not tif
        {"/data/x.TP\xE2\x84\xAA", "x.TP\xE2\x84\xAA", "tpk"},  // KELVIN SIGN lower-cases to k
        {"/data/x.T\xC4\xB0" "F", "x.T\xC4\xB0" "F", "ti\xCC\x87" "f"},  // İ becomes i + dot above
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_name(c.path), c.name) << c.path;
        EXPECT_EQ(lower_extension(c.path), c.extension) << c.path;
    }
}

TEST(UnicodeLower, FollowsTheUnicodeMappingsInAnyLocale) {
    EXPECT_EQ(unicode_lower("MBTiles"), "mbtiles");
    EXPECT_EQ(unicode_lower("\xC3\x84\xCE\x91\xD0\x96"), "\xC3\xA4\xCE\xB1\xD0\xB6");  // ÄΑЖ
    EXPECT_EQ(unicode_lower("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");  // Deseret, outside the BMP
    EXPECT_EQ(unicode_lower(std::string_view("A\0B", 3)), std::string_view("a\0b", 3));
    EXPECT_EQ(unicode_lower(""), "");
}

}  // namespace
}  // namespace orvane
