#pragma once
// What tells two tiles' bytes apart: the first 128 bits of their SHA-256.

#include <array>
#include <cstdint>
#include <string_view>

namespace orvane::pmtiles {

using ContentHash = std::array<std::uint64_t, 2>;

ContentHash content_hash(std::string_view bytes);

}  // namespace orvane::pmtiles
