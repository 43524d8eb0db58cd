#include "tilesets/walk.hpp"

#include <stdlib.h>

#include <algorithm>
#include <optional>

#include "base/ascii_case.hpp"
#include "base/utf8.hpp"
#include "base/work_folder.hpp"
#include "tilesets/folder_listing.hpp"
#include "tilesets/junk_component.hpp"

namespace orvane::tilesets {

namespace {

std::string relative_name(const std::string& prefix, const std::string& name) {
    return prefix.empty() ? name : prefix + "/" + name;
}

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

namespace {

// The link's target when it is a regular file inside the root folder: such
// a link is packed as the file it leads to.
std::optional<struct stat> linked_file_inside(const std::filesystem::path& link, const std::string& root) {
    char* target = ::realpath(link.c_str(), nullptr);
    if (target == nullptr) return std::nullopt;
    const std::string resolved(target);
    std::free(target);
    struct stat info{};
    if (!resolved.starts_with(root) || resolved.size() <= root.size() || resolved[root.size()] != '/' ||
        ::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info;
}

struct Walker {
    std::string root;  // canonical; "" when it could not be made so
    std::vector<std::string>* left_out = nullptr;

    void leave_out(const std::string& name, bool folder) const {
        if (left_out) left_out->push_back(folder ? name + "/" : name);
    }

    std::expected<void, std::string> walk(const std::filesystem::path& folder, const std::string& prefix,
                                          FileList& list) const;
};

std::expected<void, std::string> Walker::walk(const std::filesystem::path& folder, const std::string& prefix,
                                              FileList& list) const {
    auto names = list_folder(folder);
    if (!names) {
        return std::unexpected("Couldn't read " + utf8_lossy(folder.string()) + ": " + names.error());
    }
    for (const std::string& raw : *names) {
        const std::string name = utf8_lossy(raw);
        if (prefix.empty() && name == kIndexName) continue;
        const std::string relative = relative_name(prefix, name);
        const std::filesystem::path path = folder / raw;
        if (junk_component(name)) {
            if (left_out) {
                auto status = entry_status(path);
                leave_out(relative, status && S_ISDIR(status->st_mode));
            }
            continue;
        }
        auto status = entry_status(path);
        if (!status) return std::unexpected(status.error());
        if (S_ISREG(status->st_mode)) {
            list.push_back({relative, path, static_cast<std::uint64_t>(status->st_size)});
        } else if (S_ISDIR(status->st_mode)) {
            // A conversion writing into this folder keeps its staging output there.
            std::error_code ec;
            if (is_work_folder(std::filesystem::directory_entry(path, ec))) continue;
            auto inner = walk(path, relative, list);
            if (!inner) return inner;
        } else if (S_ISLNK(status->st_mode)) {
            auto target = root.empty() ? std::nullopt : linked_file_inside(path, root);
            if (target) {
                list.push_back({relative, path, static_cast<std::uint64_t>(target->st_size)});
            } else {
                struct stat followed{};
                leave_out(relative, ::stat(path.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode));
            }
        } else {
            leave_out(relative, false);
        }
    }
    return {};
}

std::string canonical_text(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    return ec ? std::string() : canonical.string();
}

}  // namespace

std::expected<void, std::string> walk(const std::filesystem::path& folder, const std::string& prefix,
                                      FileList& list, std::vector<std::string>* left_out) {
    return Walker{canonical_text(folder), left_out}.walk(folder, prefix, list);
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
