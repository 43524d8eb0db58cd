// Archives written by our PMTiles writer from a table of sources, read back
// by readers that are not ours: the pmtiles tool's verify, the PyPI reader
// (every tile by z/x/y against the source's bytes) and the npm reader (a
// sample of tiles and the metadata).

#include "pmtiles/writer.hpp"

#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

#include "pmtiles/outside_readers.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

using orvane::testing::pmtiles_verify;
using orvane::testing::read_with_node;
using orvane::testing::read_with_python;

struct Tile {
    int z;
    std::uint32_t x, y;
    std::string bytes;
};

struct Source {
    std::string name;
    std::vector<Tile> tiles;
    std::size_t spill_budget = 64u << 20;
    bool leaves = false;
    std::uint64_t entries = 0;   // expected directory entries, 0: not checked
    std::uint64_t contents = 0;  // expected distinct contents, 0: not checked
    unsigned hash_bits = 96;     // fewer: different tiles share hashes
};

std::string sha256_hex(std::string_view bytes) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string key(const Tile& t) {
    return std::to_string(t.z) + "/" + std::to_string(t.x) + "/" + std::to_string(t.y);
}

std::string distinct_bytes(int z, std::uint32_t x, std::uint32_t y) {
    return "tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) +
           std::string((x * 7919u + y * 104729u) % 251u, static_cast<char>('a' + z));
}

std::vector<Tile> full_level(int z, const std::function<std::string(std::uint32_t, std::uint32_t)>& bytes) {
    std::vector<Tile> tiles;
    for (std::uint32_t x = 0; x < (1u << z); ++x) {
        for (std::uint32_t y = 0; y < (1u << z); ++y) tiles.push_back({z, x, y, bytes(x, y)});
    }
    return tiles;
}

std::vector<Source> sources() {
    std::vector<Source> all;
    all.push_back({"single tile", {{0, 0, 0, "the world"}}, 64u << 20, false, 1, 1});

    std::mt19937 random(7);
    std::vector<Tile> sparse;
    std::map<std::string, bool> seen;
    while (sparse.size() < 80) {
        const int z = static_cast<int>(random() % 13);
        const std::uint32_t x = random() % (1u << z), y = random() % (1u << z);
        Tile t{z, x, y, distinct_bytes(z, x, y)};
        if (seen.emplace(key(t), true).second) sparse.push_back(std::move(t));
    }
    all.push_back({"sparse pyramid", sparse, 64u << 20, false, 80, 80});

    all.push_back({"every tile of zoom 8", full_level(8, [](auto x, auto y) { return distinct_bytes(8, x, y); }),
                   64u << 20, true, 65536, 65536});
    all.push_back({"an ocean of one tile", full_level(6, [](auto, auto) { return std::string("sea"); }), 64u << 20,
                   false, 1, 1});

    std::vector<Tile> with_empty = full_level(3, [](auto x, auto y) {
        return (x + y) % 3 == 0 ? std::string() : distinct_bytes(3, x, y);
    });
    all.push_back({"tiles of 0 bytes", with_empty});

    std::vector<Tile> deep;
    for (int z = 0; z <= 24; ++z) {
        const std::uint32_t last = (1u << z) - 1;
        deep.push_back({z, last, last / 3, distinct_bytes(z, last, last / 3)});
    }
    all.push_back({"zoom 0 to 24, one tile each", deep, 64u << 20, false, 25, 25});

    // Few distinct contents scattered over the level, with runs of a few
    // kilobytes: contents first seen late in the curve come back earlier.
    std::mt19937 pick(11);
    std::vector<std::string> palette;
    for (int i = 0; i < 300; ++i) palette.push_back("content " + std::to_string(i) + std::string(i % 50, 'x'));
    all.push_back({"repeated contents through many runs",
                   full_level(7, [&](auto, auto) { return palette[pick() % palette.size()]; }), 4096, true, 0, 300});

    // Hashes cut to 8 bits: every content shares its hash with many others,
    // so only their bytes tell them apart, whether those wait in a lane or
    // in the file already.
    all.push_back({"different tiles sharing their hashes",
                   full_level(7, [](auto x, auto y) { return distinct_bytes(7, x, y); }), 4096, false, 16384, 16384,
                   8});
    std::vector<std::string> alike;
    for (int i = 0; i < 300; ++i) alike.push_back("content " + std::to_string(1000 + i) + std::string(40, 'x'));
    std::mt19937 pick_alike(13);
    all.push_back({"repeated contents of one length sharing their hashes",
                   full_level(7, [&](auto, auto) { return alike[pick_alike() % alike.size()]; }), 4096, true, 0, 300,
                   8});
    all.push_back({"repeated contents sharing their hashes, nothing set aside until the end",
                   full_level(5, [&](auto, auto) { return alike[pick_alike() % 40]; }), 64u << 20, false, 0, 40, 8});
    return all;
}

// Adds the tiles from four threads, each its share in a shuffled order.
pmtiles::ArchiveSummary write_archive(const Source& source, const std::filesystem::path& target,
                                      const std::filesystem::path& work, const std::string& metadata) {
    pmtiles::WriterOptions options{work, source.spill_budget};
    options.hash_bits = source.hash_bits;
    pmtiles::Writer writer(options);
    std::vector<const Tile*> order;
    for (const Tile& t : source.tiles) order.push_back(&t);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<std::jthread> producers;
    for (std::size_t p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (std::size_t i = p; i < order.size(); i += 4) {
                const Tile& t = *order[i];
                auto added = writer.add(t.z, t.x, t.y, t.bytes);
                EXPECT_TRUE(added) << added.error();
            }
        });
    }
    producers.clear();
    pmtiles::ArchiveInfo info{pmtiles::png, pmtiles::no_compression, metadata, {}};
    auto summary = writer.finish(info, target, [](double) {}, [] { return false; });
    EXPECT_TRUE(summary) << summary.error();
    return summary.value_or(pmtiles::ArchiveSummary{});
}

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

class WriterSources : public ::testing::TestWithParam<Source> {};

TEST_P(WriterSources, OutsideReadersFindEveryTile) {
    const Source& source = GetParam();
    TempDir dir;
    const std::filesystem::path archive = dir.path() / "out.pmtiles";
    const nlohmann::json metadata = {{"name", source.name}, {"format", "png"}};
    const pmtiles::ArchiveSummary summary = write_archive(source, archive, dir.path(), metadata.dump());

    std::map<std::string, std::string> expected;
    for (const Tile& t : source.tiles) {
        if (!t.bytes.empty()) expected[key(t)] = sha256_hex(t.bytes);
    }
    EXPECT_EQ(summary.addressed_tiles, expected.size());
    if (source.entries) {
        EXPECT_EQ(summary.tile_entries, source.entries);
    }
    if (source.contents) {
        EXPECT_EQ(summary.tile_contents, source.contents);
    }
    // Nothing but the archive is left: no partial file, no runs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    const auto verify = pmtiles_verify(archive);
    EXPECT_EQ(verify.status, 0) << verify.output;

    const nlohmann::json python = read_with_python(archive);
    std::map<std::string, std::string> found = python.at("tiles").get<std::map<std::string, std::string>>();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(python.at("metadata"), metadata);
    const nlohmann::json& header = python.at("header");
    EXPECT_EQ(header.at("addressed_tiles_count"), expected.size());
    EXPECT_EQ(header.at("leaf_directory_length").get<std::uint64_t>() > 0, source.leaves);
    EXPECT_EQ(header.at("clustered"), true);
    if (source.contents) {
        EXPECT_EQ(header.at("tile_contents_count"), source.contents);
    }

    std::vector<std::string> sample{"0/0/0", "5/31/0"};
    for (std::size_t i = 0; i < source.tiles.size(); i += std::max<std::size_t>(1, source.tiles.size() / 20)) {
        sample.push_back(key(source.tiles[i]));
    }
    const nlohmann::json node = read_with_node(archive, sample);
    EXPECT_EQ(node.at("metadata"), metadata);
    for (const std::string& k : sample) {
        const auto want = expected.find(k);
        if (want == expected.end()) {
            EXPECT_TRUE(node.at("tiles").at(k).is_null()) << k;
        } else {
            EXPECT_EQ(node.at("tiles").at(k), want->second) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WriterSources, ::testing::ValuesIn(sources()),
                         [](const auto& info) {
                             std::string name;
                             for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// No reader takes an archive without tiles (the pmtiles tool's verify
// rejects it), so none is written.
TEST(Writer, RefusesAnArchiveWithoutTiles) {
    TempDir dir;
    pmtiles::Writer writer({dir.path()});
    ASSERT_TRUE(writer.add(3, 1, 1, ""));
    auto summary = writer.finish({}, dir.path() / "out.pmtiles", [](double) {}, [] { return false; });
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), "there are no tiles to write");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A source whose parts overlap gives some addresses twice: the tile given
// last is the one kept, whatever content either has.
TEST(Writer, TheLastTileGivenForAnAddressStays) {
    TempDir dir;
    pmtiles::Writer writer({dir.path(), 64});
    for (int round = 0; round < 3; ++round) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            for (std::uint32_t y = 0; y < 8; ++y) {
                ASSERT_TRUE(writer.add(3, x, y, "round " + std::to_string(round) + " " + distinct_bytes(3, x, y)));
            }
        }
    }
    ASSERT_TRUE(writer.add(3, 0, 0, "shared"));
    ASSERT_TRUE(writer.add(3, 1, 1, "shared"));
    const fs::path archive = dir.path() / "out.pmtiles";
    auto summary = writer.finish({}, archive, [](double) {}, [] { return false; });
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->addressed_tiles, 64u);
    EXPECT_EQ(summary->tile_contents, 63u);
    const auto tiles = read_with_python(archive).at("tiles");
    for (std::uint32_t x = 0; x < 8; ++x) {
        for (std::uint32_t y = 0; y < 8; ++y) {
            const bool shared = (x == 0 && y == 0) || (x == 1 && y == 1);
            EXPECT_EQ(tiles.at(key({3, x, y, ""})), sha256_hex(shared ? "shared" : "round 2 " + distinct_bytes(3, x, y)));
        }
    }
}

TEST(Writer, RefusesATileOutsideItsLevel) {
    TempDir dir;
    pmtiles::Writer writer({dir.path()});
    for (auto [z, x, y] : {std::tuple{0, 1u, 0u}, {3, 0u, 8u}, {32, 0u, 0u}, {-1, 0u, 0u}}) {
        auto added = writer.add(z, x, y, "bytes");
        ASSERT_FALSE(added) << z << "/" << x << "/" << y;
        EXPECT_EQ(added.error(), "tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) +
                                     " lies outside its zoom level");
    }
}

// Cancelled while the tile data is written: "cancelled", and neither the
// archive nor its partial file nor any run stays behind.
TEST(Writer, CancelledWhileWritingLeavesNothing) {
    TempDir dir;
    pmtiles::Writer writer({dir.path(), 1024});
    for (std::uint32_t x = 0; x < 64; ++x) {
        for (std::uint32_t y = 0; y < 64; ++y) ASSERT_TRUE(writer.add(6, x, y, distinct_bytes(6, x, y)));
    }
    int asked = 0;
    auto summary = writer.finish({}, dir.path() / "out.pmtiles", [](double) {}, [&] { return ++asked > 3; });
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), "cancelled");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Progress rises steadily from the directories to the end of the data.
TEST(Writer, ProgressRisesToTheEnd) {
    TempDir dir;
    pmtiles::Writer writer({dir.path(), 1024});
    for (std::uint32_t x = 0; x < 64; ++x) {
        for (std::uint32_t y = 0; y < 64; ++y) ASSERT_TRUE(writer.add(6, x, y, distinct_bytes(6, x, y)));
    }
    std::vector<double> seen;
    auto summary = writer.finish({}, dir.path() / "out.pmtiles", [&](double f) { seen.push_back(f); },
                                 [] { return false; });
    ASSERT_TRUE(summary) << summary.error();
    ASSERT_GT(seen.size(), 50u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.front(), 0.1);
    EXPECT_EQ(seen.back(), 1.0);
}

}  // namespace
}  // namespace orvane
