#include "tile_packages/mbtiles_schema.hpp"

#include "base/final_component.hpp"
#include "base/utf8.hpp"

namespace orvane::tile_packages {

std::string tile_format(Bytes data) {
    const bool jpeg = data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    return jpeg ? "jpg" : "png";
}

std::string tileset_name(const std::string& input) {
    const std::optional<std::string_view> name = final_component(input);
    if (!name || !is_valid_utf8(*name)) return "tiles";
    const std::string_view stem = split_name(*name).stem;
    return stem.empty() ? "tiles" : std::string(stem);
}

}  // namespace orvane::tile_packages
