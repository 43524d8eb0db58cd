#include "tilesets/walk.hpp"

#include <algorithm>
#include <optional>

#include "base/ascii_case.hpp"
#include "base/utf8.hpp"
#include "base/work_folder.hpp"
#include "tilesets/folder_listing.hpp"
#include "tilesets/folder_walk.hpp"
#include "tilesets/junk_component.hpp"

namespace orvane::tilesets {

namespace {

// The root file given as a link to a regular file: the walk passes links
// over, yet the root it was found by must be packed.
void add_linked_root(const std::filesystem::path& root, FileList& list) {
    const std::filesystem::path path = root / kRootName;
    auto link = entry_status(path);
    struct stat target{};
    if (!link || !S_ISLNK(link->st_mode) || ::stat(path.c_str(), &target) != 0 ||
        !S_ISREG(target.st_mode)) {
        return;
    }
    list.push_back({std::string(kRootName), path, static_cast<std::uint64_t>(target.st_size)});
}

// On a file system that ignores letter case the root was found by the exact
// name but is listed as, say, "TILESET.JSON": take the one such name.
void rename_root_in_other_case(FileList& list) {
    auto top_level_root = [](const TilesetFile& file) {
        return file.name.find('/') == std::string::npos && equals_ascii_nocase(file.name, kRootName);
    };
    if (std::ranges::count_if(list, top_level_root) == 1) {
        std::ranges::find_if(list, top_level_root)->name = std::string(kRootName);
    }
}

}  // namespace

std::expected<void, std::string> walk(const std::filesystem::path& folder, const std::string& prefix,
                                      FileList& list, std::vector<std::string>* left_out) {
    FolderWalk files(folder, prefix, left_out);
    for (;;) {
        auto file = files.next();
        if (!file) return std::unexpected(file.error());
        if (!*file) return {};
        list.push_back(std::move(**file));
    }
}

std::expected<FileList, std::string> tileset_files(const std::filesystem::path& root,
                                                   std::vector<std::string>* left_out) {
    FileList list;
    auto walked = walk(root, "", list, left_out);
    if (!walked) return std::unexpected(walked.error());
    auto is_root = [](const TilesetFile& file) { return file.name == kRootName; };
    if (std::ranges::none_of(list, is_root)) {
        add_linked_root(root, list);
        if (left_out && std::ranges::any_of(list, is_root)) std::erase(*left_out, std::string(kRootName));
    }
    if (std::ranges::none_of(list, is_root)) rename_root_in_other_case(list);
    return list;
}

}  // namespace orvane::tilesets
