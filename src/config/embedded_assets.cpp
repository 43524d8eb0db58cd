/*
 * Finds a file of the interface in the built-in table by binary search and unpacks its Brotli data
 * into a string sized from the table's entry.
 */
#include "config/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace orvane::config {

const EmbeddedAsset* find_embedded_asset(std::string_view path) {
    auto assets = embedded_assets();
    auto it = std::lower_bound(assets.begin(), assets.end(), path,
                               [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
    // lower_bound gives the first path not less than the wanted one, which may be another file's
    // or the end.
    return it != assets.end() && it->path == path ? &*it : nullptr;
}

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
    std::string out(asset.size, '\0');
    // Goes in as the buffer's capacity and comes back as the bytes written, so a short result is
    // caught too.
    std::size_t out_size = out.size();
    auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &out_size,
                                          reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) {
        return std::unexpected("damaged embedded file: " + std::string(asset.path));
    }
    return out;
}

}  // namespace orvane::config
