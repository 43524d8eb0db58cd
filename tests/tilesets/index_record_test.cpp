// The .3tz index records: digest of the stored name, offset, order.
#include "tilesets/index_record.hpp"

#include <gtest/gtest.h>

#include "tilesets/precompressed.hpp"

namespace orvane::tilesets {
namespace {

std::string hex(const std::array<std::uint8_t, 16>& digest) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST(IndexRecord, Md5OfTheStoredName) {
    // RFC 1321's test suite.
    EXPECT_EQ(hex(make_record("", 0).digest), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex(make_record("abc", 0).digest), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hex(make_record("message digest", 0).digest), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(hex(make_record("tileset.json", 0).digest), hex(make_record("tileset.json", 9).digest));
}

TEST(IndexRecord, BytesPutTheOffsetLittleEndianAfterTheDigest) {
    const std::string bytes = index_bytes({make_record("a", 0), make_record("b", 0x0102030405060708)});
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes.substr(16, 8), std::string(8, '\0'));
    EXPECT_EQ(bytes.substr(40, 8), "\x08\x07\x06\x05\x04\x03\x02\x01");
}

// The order reads the digest's halves as little-endian numbers, so it is not
// the digests' byte order.
TEST(SortIndex, LittleEndianHalvesThenStable) {
    auto record = [](std::initializer_list<std::uint8_t> head, std::uint64_t offset) {
        IndexRecord r;
        std::copy(head.begin(), head.end(), r.digest.begin());
        r.offset = offset;
        return r;
    };
    std::vector<IndexRecord> records{
        record({0x01, 0, 0, 0, 0, 0, 0, 0x01}, 0),  // larger: high byte last
        record({0x02, 0, 0, 0, 0, 0, 0, 0x00}, 1),
        record({0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x02}, 2),
        record({0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x01}, 3),
        record({0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x01}, 4),
        record({0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x01}, 5),
    };
    sort_index(records);
    std::vector<std::uint64_t> order;
    for (const auto& r : records) order.push_back(r.offset);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 5, 2, 4, 1, 0}));
}

TEST(Precompressed, ByLastExtensionInAnyCase) {
    const struct {
        const char* name;
        bool stored;
    } cases[] = {
        {"photo.PNG", true},      {"tex.ktx2", true},   {"gz", true},         {"archive.tar.gz", true},
        {"a.jpg", true},          {"a.JPEG", true},     {"a.webp", true},     {"inner.zip", true},
        {"inner.3TZ", true},      {"model.glb", false}, {"tile.b3dm", false}, {"tileset.json", false},
        {"png.b3dm", false},      {"dir.png/a.bin", false}, {"sub/png", false}, {"a.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(precompressed(c.name), c.stored) << c.name;
}

}  // namespace
}  // namespace orvane::tilesets
