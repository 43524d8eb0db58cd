#include "tile_packages/load_package.hpp"

#include "base/utf8.hpp"
#include "tile_packages/parse_conf.hpp"
#include "tile_packages/validate.hpp"

namespace orvane::tile_packages {

namespace {

std::expected<std::string, std::string> read_conf_text(const Archive& archive,
                                                       const std::string& name) {
    auto bytes = read_entry_capped(archive, name, kConfLimit);
    if (!bytes) return std::unexpected(bytes.error());
    return utf8_lossy(*bytes);
}

}  // namespace

std::expected<Package, std::string> load_package(const std::string& path) {
    auto archive = open_archive(path);
    if (!archive) return std::unexpected(archive.error());
    const std::optional<std::string> conf = find_conf(*archive);
    if (!conf) return std::unexpected(std::string(kNoConf));
    auto text = read_conf_text(*archive, *conf);
    if (!text) return std::unexpected(text.error());
    auto scheme = parse_conf(*text);
    if (!scheme) return std::unexpected(scheme.error());
    auto levels = validate(*scheme);
    if (!levels) return std::unexpected(levels.error());
    return Package{std::move(*archive), std::move(*scheme), *levels};
}

}  // namespace orvane::tile_packages
