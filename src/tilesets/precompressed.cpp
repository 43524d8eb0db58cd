#include "tilesets/precompressed.hpp"

#include <array>
#include <string>

#include "base/ascii_case.hpp"

namespace orvane::tilesets {

bool precompressed(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kCompressed{"gz",   "jpg",  "jpeg", "png",
                                                                 "webp", "ktx2", "zip",  "3tz"};
    const std::size_t dot = name.rfind('.');
    const std::string extension =
        ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
    for (std::string_view known : kCompressed) {
        if (extension == known) return true;
    }
    return false;
}

}  // namespace orvane::tilesets
