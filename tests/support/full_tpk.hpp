#pragma once
// A .tpk (V1 bundles) or .tpkx (V2 bundles) whose levels 0 to `top_level`
// are fully covered with small PNG-signed tiles that differ from each other,
// written with our ZIP writer (entries stored). Each bundle is handed to
// `on_bundle` as it is written.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/bundle_bytes.hpp"
#include "support/conf_xml.hpp"
#include "zip/file.hpp"
#include "zip/writer.hpp"

namespace orvane::testing {

inline constexpr std::size_t kFullTileBytes = 290;

// Where a bundle's tiles lie: its level, first row and column, and for each
// tile its column, row and the offset of its bytes in the bundle.
struct FullBundle {
    unsigned level, row0, col0;
    const ByteVector& bytes;
    std::vector<std::tuple<unsigned, unsigned, std::size_t>> tiles;
};

// A PNG signature, then bytes that differ from tile to tile.
inline void write_full_tile(unsigned char* out, std::uint32_t z, std::uint32_t x, std::uint32_t y) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::memcpy(out, kSignature, 8);
    std::uint64_t state = (std::uint64_t{z} << 48) ^ (std::uint64_t{x} << 24) ^ y ^ 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 8; i < kFullTileBytes; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out[i] = static_cast<unsigned char>(state);
    }
}

inline void write_full_tpk(const std::filesystem::path& path, unsigned top_level,
                           const std::function<void(const FullBundle&)>& on_bundle = {}) {
    ConfFields conf;
    conf.lods.clear();
    for (unsigned level = 0; level <= top_level; ++level) {
        char resolution[64];
        std::snprintf(resolution, sizeof resolution, "%.17g", 156543.03392804097 / (1u << level));
        conf.lods.emplace_back(std::to_string(level), resolution);
    }
    auto fd = zip::create_file(path);
    if (!fd) throw std::runtime_error("cannot create " + path.string() + ": " + fd.error());
    zip::Writer writer = zip::Writer::start(std::move(*fd));
    const zip::EntryOptions stored{.method = zip::method_stored};
    auto check = [](const auto& done) {
        if (!done) throw std::runtime_error("writing a package: " + done.error());
    };
    auto view = [](const ByteVector& b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    check(writer.add("Layers/conf.xml", conf_xml(conf), stored));
    for (unsigned level = 0; level <= top_level; ++level) {
        const unsigned n = 1u << level;
        for (unsigned row0 = 0; row0 < n; row0 += 128) {
            for (unsigned col0 = 0; col0 < n; col0 += 128) {
                ByteVector index = empty_index();
                ByteVector bundle(60, 0);
                FullBundle described{level, row0, col0, bundle, {}};
                for (unsigned c = col0; c < std::min(n, col0 + 128); ++c) {
                    for (unsigned r = row0; r < std::min(n, row0 + 128); ++r) {
                        const std::size_t offset = bundle.size();
                        bundle.resize(offset + 4 + kFullTileBytes);
                        put_le(bundle, offset, kFullTileBytes, 4);
                        write_full_tile(bundle.data() + offset + 4, level, c, r);
                        set_record(index, (c - col0) * 128 + (r - row0), offset);
                        described.tiles.emplace_back(c, r, offset + 4);
                    }
                }
                char name[96];
                std::snprintf(name, sizeof name, "Layers/_alllayers/L%02u/R%04xC%04x", level, row0, col0);
                check(writer.add(std::string(name) + ".bundle", view(bundle), stored));
                check(writer.add(std::string(name) + ".bundlx", view(index), stored));
                if (on_bundle) on_bundle(described);
            }
        }
    }
    check(writer.finish());
}

// A root.json of a standard Web Mercator cache with levels 0 to `top_level`
// covering the world, with the fields GDAL's reader also asks for.
inline std::string full_root_json(unsigned top_level) {
    std::string lods;
    for (unsigned level = 0; level <= top_level; ++level) {
        char lod[128];
        std::snprintf(lod, sizeof lod, "%s{\"level\":%u,\"resolution\":%.17g}", level ? "," : "", level,
                      156543.03392804097 / (1u << level));
        lods += lod;
    }
    const std::string reference = R"({"wkid":102100,"latestWkid":3857})";
    const std::string world = R"({"xmin":-20037508.342787,"ymin":-20037508.342787,"xmax":20037508.342787,)"
                              R"("ymax":20037508.342787,"spatialReference":)" + reference + "}";
    return R"({"tileImageInfo":{"format":"PNG"},"tileBundlesPath":"./tile","spatialReference":)" + reference +
           R"(,"minLOD":0,"maxLOD":)" + std::to_string(top_level) +
           R"(,"tileInfo":{"rows":256,"cols":256,"origin":{"x":-20037508.342787,"y":20037508.342787},)"
           R"("spatialReference":)" + reference + R"(,"lods":[)" + lods +
           R"(]},"storageInfo":{"storageFormat":"esriMapCacheStorageModeCompactV2","packetSize":128},)"
           R"("initialExtent":)" + world + R"(,"fullExtent":)" + world + "}";
}

// The tiles are those of write_full_tile, or the bytes `tile` gives.
using TileMaker = std::function<std::string(unsigned z, unsigned x, unsigned y)>;

inline void write_full_tpkx(const std::filesystem::path& path, unsigned top_level,
                            const std::function<void(const FullBundle&)>& on_bundle = {},
                            const TileMaker& tile = {}) {
    auto fd = zip::create_file(path);
    if (!fd) throw std::runtime_error("cannot create " + path.string() + ": " + fd.error());
    zip::Writer writer = zip::Writer::start(std::move(*fd));
    const zip::EntryOptions stored{.method = zip::method_stored};
    auto check = [](const auto& done) {
        if (!done) throw std::runtime_error("writing a package: " + done.error());
    };
    check(writer.add("root.json", full_root_json(top_level), stored));
    constexpr std::size_t kHead = 64 + 8 * 128 * 128;
    for (unsigned level = 0; level <= top_level; ++level) {
        const unsigned n = 1u << level;
        for (unsigned row0 = 0; row0 < n; row0 += 128) {
            for (unsigned col0 = 0; col0 < n; col0 += 128) {
                ByteVector bundle(kHead, 0);
                FullBundle described{level, row0, col0, bundle, {}};
                for (unsigned r = row0; r < std::min(n, row0 + 128); ++r) {
                    for (unsigned c = col0; c < std::min(n, col0 + 128); ++c) {
                        const std::size_t offset = bundle.size();
                        const std::string made = tile ? tile(level, c, r) : std::string();
                        const std::size_t size = tile ? made.size() : kFullTileBytes;
                        bundle.resize(offset + 4 + size);
                        put_le(bundle, offset, size, 4);
                        if (tile) {
                            std::memcpy(bundle.data() + offset + 4, made.data(), size);
                        } else {
                            write_full_tile(bundle.data() + offset + 4, level, c, r);
                        }
                        const std::size_t record = (r - row0) * 128 + (c - col0);
                        put_le(bundle, 64 + 8 * record, (std::uint64_t{size} << 40) | (offset + 4), 8);
                        described.tiles.emplace_back(c, r, offset + 4);
                    }
                }
                put_v2_header(bundle, 128, bundle.size());
                char name[96];
                std::snprintf(name, sizeof name, "tile/L%02u/R%04xC%04x.bundle", level, row0, col0);
                check(writer.add(name, std::string_view(reinterpret_cast<const char*>(bundle.data()),
                                                         bundle.size()),
                                 stored));
                if (on_bundle) on_bundle(described);
            }
        }
    }
    check(writer.finish());
}

}  // namespace orvane::testing
