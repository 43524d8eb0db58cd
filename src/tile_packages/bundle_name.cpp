#include "tile_packages/bundle_name.hpp"

#include "tile_packages/number_text.hpp"

namespace orvane::tile_packages {

namespace {

constexpr std::string_view kSuffix = ".bundle";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "L" or "l" followed by decimal digits that fit in 32 bits.
std::optional<std::uint32_t> level_folder(std::string_view component) {
    if (component.size() < 2 || (component[0] != 'L' && component[0] != 'l')) return std::nullopt;
    const std::string_view digits = component.substr(1);
    for (char c : digits) {
        if (!is_ascii_digit(c)) return std::nullopt;
    }
    return read_u32(digits, 10);
}

// The level of the component nearest to the end of the name that is a level
// folder.
std::optional<std::uint32_t> nearest_level(std::string_view name) {
    while (true) {
        const std::size_t slash = name.rfind('/');
        const std::string_view component =
            slash == std::string_view::npos ? name : name.substr(slash + 1);
        if (const auto level = level_folder(component)) return level;
        if (slash == std::string_view::npos) return std::nullopt;
        name = name.substr(0, slash);
    }
}

}  // namespace

std::optional<BundleAddress> parse_bundle_name(std::string_view entry_name) {
    const std::size_t slash = entry_name.rfind('/');
    const std::string_view file =
        slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1);
    if (!file.ends_with(kSuffix)) return std::nullopt;
    const std::string_view stem = file.substr(0, file.size() - kSuffix.size());
    if (stem.size() < 4 || stem.size() % 2 != 0) return std::nullopt;
    const std::size_t width = (stem.size() - 2) / 2;
    const char r = stem[0];
    const char c = stem[width + 1];
    if ((r != 'R' && r != 'r') || (c != 'C' && c != 'c')) return std::nullopt;
    const auto row = read_u32(stem.substr(1, width), 16);
    const auto col = read_u32(stem.substr(width + 2), 16);
    if (!row || !col) return std::nullopt;
    const auto level = nearest_level(entry_name);
    if (!level) return std::nullopt;
    return BundleAddress{*level, *row, *col};
}

}  // namespace orvane::tile_packages
