#include "inspect/raster_bytes.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvane {
namespace {

using nlohmann::json;

struct Case {
    const char* label;
    std::vector<const char*> types;       // one per band
    const char* compression;              // "" for none
    std::vector<int> overview_sides;      // square overviews of the first band
    std::uint64_t file_size;
    std::optional<std::uint64_t> expected;
};

// A 100 x 100 raster as gdalinfo describes it.
json described(const Case& c) {
    json doc = {{"size", {100, 100}}, {"bands", json::array()}};
    if (*c.compression) doc["metadata"]["IMAGE_STRUCTURE"]["COMPRESSION"] = c.compression;
    for (const char* type : c.types) doc["bands"].push_back({{"type", type}});
    if (!c.types.empty()) {
        for (int side : c.overview_sides) doc["bands"][0]["overviews"].push_back({{"size", {side, side}}});
    }
    return doc;
}

TEST(RasterBytes, TheFileSharedWithItsOverviewsAndNeverAboveThePixels) {
    const std::vector<Case> cases = {
        {"compressed: the file's bytes", {"Byte", "Byte", "Byte"}, "DEFLATE", {}, 9000, 9000},
        {"padded: the pixels uncompressed", {"Byte"}, "", {}, 33828, 10000},
        {"overviews take their share", {"Int16"}, "LZW", {50, 25}, 13125, 10000},
        {"each band its own type", {"Float32", "Byte"}, "", {}, 60000, 50000},
        {"a lossy store tells nothing", {"Byte", "Byte", "Byte"}, "JPEG", {}, 3000, 30000},
        {"in any letter case", {"Byte"}, "webp", {}, 500, 10000},
        {"a type not known", {"Byte", "Mystery"}, "", {}, 20000, std::nullopt},
        {"no bands", {}, "", {}, 20000, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raster_bytes(described(c), c.file_size), c.expected) << c.label;
    }
    EXPECT_EQ(raster_bytes(json{{"bands", {{{"type", "Byte"}}}}}, 100), std::nullopt) << "no size";
}

}  // namespace
}  // namespace orvane
