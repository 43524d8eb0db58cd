#include "tilesets/find_dir_root.hpp"

#include <vector>

#include "base/utf8.hpp"
#include "tilesets/folder_listing.hpp"
#include "tilesets/is_tileset_json.hpp"
#include "tilesets/junk_component.hpp"

namespace orvane::tilesets {

namespace {

constexpr int kDeepestLevel = 3;

// The sub-folders of one folder worth descending, by the bytes of their names.
std::vector<std::filesystem::path> sub_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    auto names = list_folder(folder);
    if (!names) return found;
    for (const std::string& name : *names) {
        if (junk_component(utf8_lossy(name))) continue;
        std::filesystem::path child = folder / name;
        auto status = entry_status(child);
        if (status && S_ISDIR(status->st_mode)) found.push_back(std::move(child));
    }
    return found;
}

}  // namespace

std::optional<std::filesystem::path> find_dir_root(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> level{folder};
    for (int depth = 0;; ++depth) {
        for (const auto& candidate : level) {
            if (holds_root_file(candidate)) return candidate;
        }
        if (depth == kDeepestLevel) return std::nullopt;
        std::vector<std::filesystem::path> next;
        for (const auto& parent : level) {
            for (auto& child : sub_folders(parent)) next.push_back(std::move(child));
        }
        if (next.empty()) return std::nullopt;
        level = std::move(next);
    }
}

}  // namespace orvane::tilesets
