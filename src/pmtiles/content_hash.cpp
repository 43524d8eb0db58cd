#include "pmtiles/content_hash.hpp"

#include <nettle/sha2.h>

#include <cstring>

namespace orvane::pmtiles {

ContentHash content_hash(std::string_view bytes) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    ContentHash h;
    std::memcpy(h.data(), digest, sizeof h);
    return h;
}

}  // namespace orvane::pmtiles
