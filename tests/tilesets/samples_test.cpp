// Every sample tileset packed (or refused with its sentence), read back, and
// opened by the 3d-tiles-tools reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive_check.hpp"
#include "convert/in_process_stages.hpp"
#include "support/temp_dir.hpp"
#include "tilesets/open_zip.hpp"
#include "tilesets/walk.hpp"
#include "tilesets/zip_root.hpp"
#include "tileset_fixture.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;
using testing::kSamples;

using testing::NamedSizes;

struct Expected {
    std::vector<std::string> names;  // in archive order
    NamedSizes sizes;                // sorted by name
};

Expected folder_expectation(const fs::path& folder) {
    Expected expected;
    auto files = tileset_files(folder).value();
    std::ranges::stable_partition(files, [](const TilesetFile& f) { return f.name == "tileset.json"; });
    for (const auto& f : files) {
        expected.names.push_back(f.name);
        expected.sizes.emplace_back(f.name, static_cast<long long>(f.size));
    }
    std::ranges::sort(expected.sizes);
    return expected;
}

Expected archive_expectation(const fs::path& path) {
    Expected expected;
    auto archive = open_zip(path).value();
    const std::string prefix = find_zip_prefix(archive).value();
    for (const auto& entry : archive.entries()) {
        if (auto name = packable(entry, prefix)) {
            expected.names.push_back(*name);
            expected.sizes.emplace_back(*name, static_cast<long long>(entry.uncompressed_size));
        }
    }
    std::ranges::sort(expected.sizes);
    return expected;
}

std::expected<void, std::string> pack(const fs::path& input, const fs::path& output) {
    return pack_tileset_stage(input.string(), output.string(), output, output, [](const std::string&, double) {},
                              [] { return false; });
}

TEST(PackSamples, EveryFolderArchiveAndOldPackage) {
    TempDir tmp;
    const std::string no_zip_root = "No tileset.json in this zip \u2014 it doesn't look like a 3D Tiles tileset.";
    const std::string only_root = "This zip only has a tileset.json \u2014 no tile content beside it to pack.";
    const struct {
        const char* sample;
        std::string refusal;  // "" packs; otherwise the start of the sentence
    } cases[] = {
        {"folders/Tileset", ""},
        {"folders/TilesetOfTilesets", ""},
        {"folders/BatchedWithTransformRegion", ""},
        {"folders/BatchedWithTransformBox", ""},
        {"folders/PointCloudWithTransform", ""},
        {"folders/PointCloudRGB", ""},
        {"folders/tilesetA", ""},
        {"folders/externalsWithTransform", ""},
        {"folders/implicitProcessing", ""},
        {"folders/SparseImplicitQuadtree", ""},
        {"folders/simpleTileset-gzip-tilesOnly", ""},
        {"folders/3tz_basic", ""},
        {"folders/ambiguous", "No tileset.json in this folder \u2014 it doesn't look like a 3D Tiles tileset."},
        {"zip/basic.zip", ""},
        {"zip/ambiguous.zip", no_zip_root},
        {"3tz/tileset.3tz", ""},
        {"3tz/basicProcessing.3tz", ""},
        {"3tz/implicitProcessing.3tz", ""},
        {"3tz/tilesetA.3tz", ""},
        {"3tz/validTilesetPackage.3tz", ""},
        {"3tz/tilesetPackageWithWarnings.3tz", ""},
        {"3tz/valid.3tz", only_root},
        {"3tz/simple.3tz", only_root},
        {"3tz/withError.3tz", only_root},
        {"3tz/validSmall.3tz", no_zip_root},
        {"3tz/validWith64byteExtrasInZipFileHeader.3tz", no_zip_root},
        {"3tz/validTilesetPackageZipped.3tz", "tileset.json isn't valid JSON: "},  // gzip bytes
        {"3tz/invalid.3tz", "Not a readable zip: "},
    };
    std::vector<fs::path> packed_archives;
    std::vector<NamedSizes> expected_sizes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        const fs::path input = kSamples / c.sample;
        const fs::path output = tmp.path() / (input.filename().string() + ".out.3tz");
        auto packed = pack(input, output);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(packed);
            EXPECT_TRUE(packed.error().starts_with(c.refusal)) << packed.error();
            continue;
        }
        ASSERT_TRUE(packed) << packed.error();
        const bool folder = fs::is_directory(input);
        const Expected expected = folder ? folder_expectation(input) : archive_expectation(input);
        testing::check_3tz(output, expected.names, folder, folder);
        packed_archives.push_back(output);
        expected_sizes.push_back(expected.sizes);
    }
    const std::vector<NamedSizes> read = testing::peer_read(packed_archives);
    ASSERT_EQ(read.size(), packed_archives.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], expected_sizes[i]) << packed_archives[i];
    }
}

}  // namespace
}  // namespace orvane::tilesets
