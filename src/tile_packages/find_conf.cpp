#include "base/unicode_lower.hpp"
#include "tile_packages/archive.hpp"

namespace orvane::tile_packages {

namespace {

bool is_conf_name(const std::string& lower) {
    constexpr std::string_view kConf = "conf.xml";
    if (lower == kConf) return true;
    return lower.ends_with(kConf) && lower[lower.size() - kConf.size() - 1] == '/';
}

}  // namespace

std::optional<std::string> find_conf(const std::vector<std::string>& names) {
    std::optional<std::string> first;
    for (const std::string& name : names) {
        const std::string lower = unicode_lower(name);
        if (!is_conf_name(lower)) continue;
        if (lower.find("layers/") != std::string::npos) return name;
        if (!first) first = name;
    }
    return first;
}

std::optional<std::string> find_conf(const Archive& archive) { return find_conf(archive.names()); }

}  // namespace orvane::tile_packages
