#include "tile_packages/load_package.hpp"

#include "base/ascii_case.hpp"
#include "base/unicode_lower.hpp"
#include "base/utf8.hpp"
#include "tile_packages/bundle_entry.hpp"
#include "tile_packages/parse_conf.hpp"
#include "tile_packages/parse_root_json.hpp"
#include "tile_packages/validate.hpp"

namespace orvane::tile_packages {

namespace {

std::expected<std::string, std::string> read_text(const Archive& archive, const std::string& name) {
    auto bytes = read_entry_capped(archive, name, kConfLimit);
    if (!bytes) return std::unexpected(bytes.error());
    return utf8_lossy(*bytes);
}

bool is_tpkx_path(const std::string& path) {
    constexpr std::string_view kSuffix = ".tpkx";
    return path.size() >= kSuffix.size() &&
           equals_ascii_nocase(std::string_view(path).substr(path.size() - kSuffix.size()), kSuffix);
}

// root.json at the top of the archive, in any letter case.
std::optional<std::string> find_root_json(const Archive& archive) {
    for (const std::string& name : archive.names()) {
        if (equals_ascii_nocase(name, "root.json")) return name;
    }
    return std::nullopt;
}

std::expected<Scheme, std::string> read_scheme(const Archive& archive, bool tpkx) {
    const std::optional<std::string> entry = tpkx ? find_root_json(archive) : find_conf(archive);
    if (!entry) return std::unexpected(std::string(tpkx ? kNoRootJson : kNoConf));
    auto text = read_text(archive, *entry);
    if (!text) return std::unexpected(text.error());
    return tpkx ? parse_root_json(*text) : parse_conf(*text);
}

}  // namespace

std::expected<Package, std::string> load_package(const std::string& path) {
    const bool tpkx = is_tpkx_path(path);
    auto archive = open_archive(path, tpkx ? ".tpkx" : ".tpk");
    if (!archive) return std::unexpected(archive.error());
    auto scheme = read_scheme(*archive, tpkx);
    if (!scheme) return std::unexpected(scheme.error());
    const std::string noun = tpkx ? ".tpkx" : ".tpk";
    auto levels = validate(*scheme, noun);
    if (!levels) return std::unexpected(levels.error());
    const BundleLayout layout{scheme->compact_v2, scheme->packet_size};
    return Package{std::move(*archive), std::move(*scheme), std::move(*levels), noun, layout};
}

std::vector<std::size_t> bundle_entries(const Package& package) {
    std::vector<std::size_t> entries;
    const std::vector<std::string>& names = package.archive.names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool bundle = package.noun == ".tpkx" ? unicode_lower(names[i]).ends_with(".bundle")
                                                    : is_bundle_entry(names[i]);
        if (bundle) entries.push_back(i);
    }
    return entries;
}

std::string no_bundles_message(const Package& package) {
    return "this " + package.noun + " contains no tile bundles.";
}

}  // namespace orvane::tile_packages
