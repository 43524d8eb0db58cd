#pragma once
// Reads every tile of a PMTiles v3 archive (root and leaf directories,
// gzip-compressed or not) into a map by zoom, column and row, for tests and
// benchmarks that compare archives tile by tile. Throws std::runtime_error
// on anything it cannot read.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::testing {

struct TileId {
    int z = 0, x = 0, y = 0;  // rows from the north
    auto operator<=>(const TileId&) const = default;
};

struct PmtilesArchive {
    int tile_type = 0;         // 1 vector, 2 PNG, 3 JPEG, 4 WebP
    int tile_compression = 0;  // 1 none, 2 gzip
    int min_zoom = 0, max_zoom = 0;
    std::string metadata;      // the JSON text
    std::map<TileId, std::string> tiles;
};

namespace pmtiles_detail {

inline std::uint64_t u64(const std::string& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
    return v;
}

inline std::string gunzip(const std::string& in) {
    z_stream s{};
    if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
    std::string out;
    char buf[65536];
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    int rc;
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&s);
            throw std::runtime_error("bad gzip data in PMTiles archive");
        }
        out.append(buf, sizeof buf - s.avail_out);
    } while (rc != Z_STREAM_END);
    inflateEnd(&s);
    return out;
}

inline std::uint64_t varint(const std::string& b, std::size_t& at) {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(b.at(at++));
        v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return v;
    }
    throw std::runtime_error("bad varint in PMTiles directory");
}

inline TileId tile_of(std::uint64_t id) {
    std::uint64_t acc = 0;
    for (int z = 0; z < 32; ++z) {
        const std::uint64_t count = (1ULL << z) * (1ULL << z);
        if (acc + count > id) {
            std::uint64_t t = id - acc, x = 0, y = 0;
            for (std::uint64_t s = 1; s < (1ULL << z); s *= 2) {
                const std::uint64_t rx = 1 & (t / 2), ry = 1 & (t ^ rx);
                if (ry == 0) {
                    if (rx == 1) x = s - 1 - x, y = s - 1 - y;
                    std::swap(x, y);
                }
                x += s * rx;
                y += s * ry;
                t /= 4;
            }
            return {z, static_cast<int>(x), static_cast<int>(y)};
        }
        acc += count;
    }
    throw std::runtime_error("tile id out of range");
}

}  // namespace pmtiles_detail

inline PmtilesArchive read_pmtiles(const std::filesystem::path& file) {
    using namespace pmtiles_detail;
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 127 || b.compare(0, 7, "PMTiles") != 0 || b[7] != 3) {
        throw std::runtime_error("not a PMTiles v3 archive: " + file.string());
    }
    PmtilesArchive a;
    const bool gzip = b[97] == 2;
    a.tile_compression = static_cast<unsigned char>(b[98]);
    a.tile_type = static_cast<unsigned char>(b[99]);
    a.min_zoom = static_cast<unsigned char>(b[100]);
    a.max_zoom = static_cast<unsigned char>(b[101]);
    const std::uint64_t leaves = u64(b, 40), data = u64(b, 56);
    auto section = [&](std::uint64_t offset, std::uint64_t length) {
        std::string raw = b.substr(offset, length);
        return gzip ? gunzip(raw) : raw;
    };
    a.metadata = section(u64(b, 24), u64(b, 32));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> pending{{u64(b, 8), u64(b, 16)}};
    bool root = true;
    while (!pending.empty()) {
        auto [offset, length] = pending.back();
        pending.pop_back();
        const std::string dir = section((root ? 0 : leaves) + offset, length);
        root = false;
        std::size_t at = 0;
        const std::uint64_t n = varint(dir, at);
        std::vector<std::uint64_t> ids(n), runs(n), lengths(n), offsets(n);
        std::uint64_t last = 0;
        for (auto& id : ids) id = last += varint(dir, at);
        for (auto& r : runs) r = varint(dir, at);
        for (auto& l : lengths) l = varint(dir, at);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t v = varint(dir, at);
            offsets[i] = (v == 0 && i > 0) ? offsets[i - 1] + lengths[i - 1] : v - 1;
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            if (runs[i] == 0) {
                pending.emplace_back(offsets[i], lengths[i]);
                continue;
            }
            const std::string tile = b.substr(data + offsets[i], lengths[i]);
            for (std::uint64_t r = 0; r < runs[i]; ++r) a.tiles[tile_of(ids[i] + r)] = tile;
        }
    }
    return a;
}

}  // namespace orvane::testing
