#include "pmtiles/gzip.hpp"

#include <libdeflate.h>

#include <memory>

namespace orvane::pmtiles {

namespace {

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Directories repeat small numbers column by column: the highest level pays
// for itself in a root that fits and smaller leaves.
constexpr int kLevel = 9;

}  // namespace

std::string gzip(std::string_view bytes) {
    std::unique_ptr<libdeflate_compressor, FreeCompressor> c(libdeflate_alloc_compressor(kLevel));
    if (!c) throw std::bad_alloc();
    std::string out(libdeflate_gzip_compress_bound(c.get(), bytes.size()), '\0');
    const std::size_t size = libdeflate_gzip_compress(c.get(), bytes.data(), bytes.size(), out.data(), out.size());
    out.resize(size);
    return out;
}

std::optional<std::string> gzip_within(std::string_view bytes, std::size_t limit) {
    std::unique_ptr<libdeflate_compressor, FreeCompressor> c(libdeflate_alloc_compressor(kLevel));
    if (!c) throw std::bad_alloc();
    std::string out(limit, '\0');
    const std::size_t size = libdeflate_gzip_compress(c.get(), bytes.data(), bytes.size(), out.data(), out.size());
    if (size == 0) return std::nullopt;
    out.resize(size);
    return out;
}

std::expected<std::string, std::string> gunzip(std::string_view bytes, std::size_t limit) {
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
    if (!d) throw std::bad_alloc();
    std::size_t size = std::min<std::size_t>(limit, std::max<std::size_t>(bytes.size() * 4, 4096));
    for (;;) {
        std::string out(size, '\0');
        std::size_t got = 0;
        const libdeflate_result r =
            libdeflate_gzip_decompress(d.get(), bytes.data(), bytes.size(), out.data(), out.size(), &got);
        if (r == LIBDEFLATE_SUCCESS) {
            out.resize(got);
            return out;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE) return std::unexpected("the gzip data is damaged");
        if (size >= limit) return std::unexpected("the gzip data unpacks to more than it may");
        size = std::min(limit, size * 4);
    }
}

}  // namespace orvane::pmtiles
