#include "tilesets/zip_root.hpp"

#include <algorithm>

#include "base/ascii_case.hpp"
#include "tilesets/junk_component.hpp"
#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

namespace {

// Archives made on Windows may separate folders by "\"; such names are read
// as the packer stores them, with "/".
std::string zip_path(std::string_view name) {
    std::string path(name);
    std::ranges::replace(path, '\\', '/');
    return path;
}

bool is_root_candidate(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return equals_ascii_nocase(last, kRootName) && !has_junk_component(name);
}

}  // namespace

const zip::Entry* find_zip_root(const zip::Reader& archive) {
    const zip::Entry* best = nullptr;
    std::size_t best_depth = 0;
    for (const zip::Entry& entry : archive.entries()) {
        const std::string name = zip_path(entry.name);
        if (!is_root_candidate(name)) continue;
        const auto depth = static_cast<std::size_t>(std::ranges::count(name, '/'));
        if (best == nullptr || depth < best_depth ||
            (depth == best_depth && entry.name.size() < best->name.size())) {
            best = &entry;
            best_depth = depth;
        }
    }
    return best;
}

std::string root_prefix(const zip::Entry& root) {
    return zip_path(root.name).substr(0, root.name.size() - kRootName.size());
}

std::optional<std::string> find_zip_prefix(const zip::Reader& archive) {
    const zip::Entry* root = find_zip_root(archive);
    if (root == nullptr) return std::nullopt;
    return root_prefix(*root);
}

std::optional<std::string> packable(const zip::Entry& entry, std::string_view prefix) {
    const std::string path = zip_path(entry.name);
    const std::string_view name = path;
    if (name.ends_with('/')) return std::nullopt;
    if (!name.starts_with(prefix) || name.size() <= prefix.size()) return std::nullopt;
    const std::string_view relative = name.substr(prefix.size());
    if (relative == kIndexName || has_junk_component(relative)) return std::nullopt;
    if (equals_ascii_nocase(relative, kRootName)) return std::string(kRootName);
    return std::string(relative);
}

std::optional<std::string> junk_in_tileset(const zip::Entry& entry, std::string_view prefix) {
    const std::string path = zip_path(entry.name);
    const std::string_view name = path;
    if (!name.starts_with(prefix) || name.size() <= prefix.size()) return std::nullopt;
    const std::string_view relative = name.substr(prefix.size());
    if (!has_junk_component(relative)) return std::nullopt;
    return std::string(relative);
}

}  // namespace orvane::tilesets
