#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::tile_packages {

// Where a bundle's first tile position lies: its level and the row (from the
// north edge) and column (from the west edge) of that position.
struct BundleAddress {
    std::uint32_t level = 0;
    std::uint32_t row0 = 0;
    std::uint32_t col0 = 0;
};

// Decodes ".../Lnn/RrrrrCcccc.bundle" (hexadecimal row and column fields of
// equal width, the level from the nearest "L" + digits folder); none for a
// name of any other form.
std::optional<BundleAddress> parse_bundle_name(std::string_view entry_name);

}  // namespace orvane::tile_packages
