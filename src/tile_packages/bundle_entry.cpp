#include "tile_packages/bundle_entry.hpp"

#include "base/unicode_lower.hpp"

namespace orvane::tile_packages {

bool is_bundle_entry(std::string_view entry_name) {
    const std::string lower = unicode_lower(entry_name);
    return lower.find("_alllayers/") != std::string::npos && lower.ends_with(".bundle");
}

std::string index_entry_name(std::string_view bundle_entry_name) {
    constexpr std::string_view kSuffix = ".bundle";
    std::string_view stem = bundle_entry_name;
    if (stem.size() >= kSuffix.size()) stem.remove_suffix(kSuffix.size());
    return std::string(stem) + ".bundlx";
}

}  // namespace orvane::tile_packages
