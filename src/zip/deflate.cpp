#include "zip/deflate.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <memory>

namespace orvane::zip {

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

namespace {

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per level and thread, kept for the thread's life.
libdeflate_compressor* compressor(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, FreeCompressor>, 13> cache;
    auto& slot = cache.at(static_cast<std::size_t>(level));
    if (!slot) slot.reset(libdeflate_alloc_compressor(level));
    return slot.get();
}

}  // namespace

std::size_t deflate_bound(std::size_t size, int level) {
    libdeflate_compressor* c = level >= 1 && level <= 9 ? compressor(level) : nullptr;
    return c ? libdeflate_deflate_compress_bound(c, size) : 0;
}

std::expected<std::size_t, std::string> deflate_into(std::string_view bytes, int level, char* out,
                                                     std::size_t capacity) {
    if (level < 1 || level > 9) return std::unexpected("deflate level out of range: " + std::to_string(level));
    libdeflate_compressor* c = compressor(level);
    if (!c) return std::unexpected("can't start deflating");
    std::size_t n = libdeflate_deflate_compress(c, bytes.data(), bytes.size(), out, capacity);
    if (n == 0) return std::unexpected("deflate failed");
    return n;
}

std::expected<std::string, std::string> deflate_whole(std::string_view bytes, int level) {
    std::string out(deflate_bound(bytes.size(), level), '\0');
    auto n = deflate_into(bytes, level, out.data(), out.size());
    if (!n) return std::unexpected(n.error());
    out.resize(*n);
    out.shrink_to_fit();  // the bound can be far above what deflate made
    return out;
}

}  // namespace orvane::zip
