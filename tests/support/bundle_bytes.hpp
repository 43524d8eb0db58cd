#pragma once
// Compact V1 and V2 bundles and indexes built byte by byte for the tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

using ByteVector = std::vector<unsigned char>;

inline void put_le(ByteVector& bytes, std::size_t at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

// The size of an index file as ArcGIS writes it.
inline constexpr std::size_t kIndexFileBytes = 81952;

// An index of `size` bytes with every record 0.
inline ByteVector empty_index(std::size_t size = kIndexFileBytes) { return ByteVector(size, 0); }

inline void set_record(ByteVector& index, std::size_t record, std::uint64_t offset) {
    put_le(index, 16 + 5 * record, offset, 5);
}

// A bundle that starts with a 60-byte header, and appends tiles to it.
struct BundleBuilder {
    ByteVector bundle = ByteVector(60, 0);
    ByteVector index = empty_index();

    // Appends the tile at `record` and points the record at it.
    std::uint64_t add(std::size_t record, const std::string& data) {
        const std::uint64_t offset = bundle.size();
        bundle.resize(bundle.size() + 4 + data.size());
        put_le(bundle, offset, data.size(), 4);
        std::copy(data.begin(), data.end(), bundle.begin() + offset + 4);
        set_record(index, record, offset);
        return offset;
    }
    std::string as_text(const ByteVector& bytes) const { return {bytes.begin(), bytes.end()}; }
};

}  // namespace orvane::testing

namespace orvane::testing {

// The 64-byte header of a V2 bundle of `packet` x `packet` records as
// ArcGIS writes it, for a bundle of `size` bytes.
inline void put_v2_header(ByteVector& bundle, std::size_t packet, std::uint64_t size) {
    const std::uint64_t index = 8 * packet * packet;
    put_le(bundle, 0, 3, 4);            // version
    put_le(bundle, 8, index + 20, 4);   // the largest "tile": the index with its header
    put_le(bundle, 12, 5, 4);           // offset bytes
    put_le(bundle, 24, size, 8);        // file size
    put_le(bundle, 32, 40, 8);          // where the user header starts
    put_le(bundle, 40, index + 20, 4);  // and its size
    put_le(bundle, 44, 3, 4);
    put_le(bundle, 52, packet * packet, 4);
    put_le(bundle, 56, 5, 4);
    put_le(bundle, 60, index, 4);
}

// A V2 bundle: a 64-byte header, `packet` x `packet` index records of 8
// bytes (low 40 bits the offset of the tile's bytes, high 24 bits their
// length), then the tiles, each after its 4-byte length.
struct V2BundleBuilder {
    std::size_t packet = 128;
    ByteVector bundle;

    explicit V2BundleBuilder(std::size_t packet_size = 128)
        : packet(packet_size), bundle(64 + 8 * packet_size * packet_size, 0) {}
    // Appends `data` and points `record` at it; answers its offset.
    std::uint64_t add(std::size_t record, const std::string& data) {
        const std::uint64_t offset = bundle.size() + 4;
        bundle.resize(bundle.size() + 4 + data.size());
        put_le(bundle, offset - 4, data.size(), 4);
        std::copy(data.begin(), data.end(), bundle.begin() + static_cast<std::ptrdiff_t>(offset));
        point(record, offset, data.size());
        return offset;
    }
    void point(std::size_t record, std::uint64_t offset, std::uint64_t length) {
        put_le(bundle, 64 + 8 * record, (length << 40) | offset, 8);
    }
    std::string text() {
        put_v2_header(bundle, packet, bundle.size());
        return {bundle.begin(), bundle.end()};
    }
};

}  // namespace orvane::testing
