#include "zip/deflate.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace orvane::zip {

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::expected<std::string, std::string> deflate_whole(std::string_view bytes, int level) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(
        libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    if (!c) return std::unexpected("can't start deflating");
    std::string out(libdeflate_deflate_compress_bound(c.get(), bytes.size()), '\0');
    std::size_t n = libdeflate_deflate_compress(c.get(), bytes.data(), bytes.size(), out.data(), out.size());
    if (n == 0) return std::unexpected("deflate failed");
    out.resize(n);
    return out;
}

}  // namespace orvane::zip
