#include "tilesets/zip_root.hpp"

#include <algorithm>

#include "engines/ascii_case.hpp"
#include "tilesets/junk_component.hpp"
#include "tilesets/tileset_info.hpp"

namespace orvane::tiles3d {

namespace {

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
        if (!is_root_candidate(entry.name)) continue;
        const auto depth = static_cast<std::size_t>(std::ranges::count(entry.name, '/'));
        if (best == nullptr || depth < best_depth ||
            (depth == best_depth && entry.name.size() < best->name.size())) {
            best = &entry;
            best_depth = depth;
        }
    }
    return best;
}

std::optional<std::string> find_zip_prefix(const zip::Reader& archive) {
    const zip::Entry* root = find_zip_root(archive);
    if (root == nullptr) return std::nullopt;
    return root->name.substr(0, root->name.size() - kRootName.size());
}

std::optional<std::string> packable(const zip::Entry& entry, std::string_view prefix) {
    if (entry.is_directory()) return std::nullopt;
    const std::string_view name = entry.name;
    if (!name.starts_with(prefix) || name.size() <= prefix.size()) return std::nullopt;
    const std::string_view relative = name.substr(prefix.size());
    if (relative == kIndexName || has_junk_component(relative)) return std::nullopt;
    if (equals_ascii_nocase(relative, kRootName)) return std::string(kRootName);
    return std::string(relative);
}

}  // namespace orvane::tiles3d
