#include "tilesets/folder_walk.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/ascii_case.hpp"
#include "base/escaped_name.hpp"
#include "base/utf8.hpp"
#include "base/work_folder.hpp"
#include "tilesets/folder_listing.hpp"
#include "tilesets/junk_component.hpp"
#include "tilesets/plain_name.hpp"

namespace orvane::tilesets {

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

std::string canonical_text(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    return ec ? std::string() : canonical.string();
}

}  // namespace

FolderWalk::FolderWalk(const std::filesystem::path& folder, std::string prefix, std::vector<std::string>* left_out,
                       std::string skipped)
    : root_(canonical_text(folder)), left_out_(left_out), skipped_(std::move(skipped)) {
    if (auto entered = enter(folder, std::move(prefix)); !entered) first_error_ = entered.error();
}

std::expected<void, std::string> FolderWalk::enter(const std::filesystem::path& folder, std::string prefix) {
    auto names = list_folder(folder);
    if (!names) return std::unexpected("Couldn't read " + utf8_lossy(folder.string()) + ": " + names.error());
    levels_.push_back({folder, std::move(prefix), std::move(*names), 0});
    return {};
}

void FolderWalk::leave_out(const std::string& name, bool folder) const {
    if (left_out_) left_out_->push_back(folder ? name + "/" : name);
}

std::expected<std::optional<TilesetFile>, std::string> FolderWalk::next() {
    if (first_error_) return std::unexpected(*std::exchange(first_error_, std::nullopt));
    while (!levels_.empty()) {
        Level& level = levels_.back();
        if (level.next == level.names.size()) {
            levels_.pop_back();
            continue;
        }
        const std::string& raw = level.names[level.next++];
        const bool top = levels_.size() == 1;
        if (top && !skipped_.empty() && raw == skipped_) continue;
        const std::string name = utf8_lossy(raw);
        if (top && level.prefix.empty() && name == kIndexName) continue;
        const std::string relative = level.prefix.empty() ? name : level.prefix + "/" + name;
        std::filesystem::path path = level.folder / raw;
        if (junk_component(name)) {
            if (left_out_) {
                auto status = entry_status(path);
                leave_out(relative, status && S_ISDIR(status->st_mode));
            }
            continue;
        }
        auto status = entry_status(path);
        if (!status) return std::unexpected(status.error());
        // What is packed keeps its name, which readers must be able to look up.
        const auto unplain = [&] {
            return std::unexpected(unplain_name_refusal(level.prefix.empty() ? raw : level.prefix + "/" + raw,
                                                        "Rename it."));
        };
        if (S_ISREG(status->st_mode)) {
            if (!is_plain_name(raw)) return unplain();
            return TilesetFile{relative, std::move(path), static_cast<std::uint64_t>(status->st_size)};
        }
        if (S_ISDIR(status->st_mode)) {
            // A conversion writing into this folder keeps its staging output there.
            std::error_code ec;
            if (is_work_folder(std::filesystem::directory_entry(path, ec))) continue;
            if (!is_plain_name(raw)) return unplain();
            if (auto entered = enter(path, relative); !entered) return std::unexpected(entered.error());
        } else if (S_ISLNK(status->st_mode)) {
            auto target = root_.empty() ? std::nullopt : linked_file_inside(path, root_);
            if (target && !is_plain_name(raw)) return unplain();
            if (target) return TilesetFile{relative, std::move(path), static_cast<std::uint64_t>(target->st_size)};
            struct stat followed{};
            leave_out(relative, ::stat(path.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode));
        } else {
            leave_out(relative, false);
        }
    }
    return std::nullopt;
}

namespace {

// The top-level name the root file is listed under, and the file as it is
// packed: "tileset.json" itself (a regular file, or a link to one), else the
// one regular file whose name is "tileset.json" in another letter case.
std::optional<std::pair<std::string, TilesetFile>> root_entry(const std::filesystem::path& root) {
    auto names = list_folder(root);
    if (!names) return std::nullopt;
    auto regular_size = [&](const std::string& raw, bool follow) -> std::optional<std::uint64_t> {
        struct stat info{};
        const std::filesystem::path path = root / raw;
        if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0 || !S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(info.st_size);
    };
    const std::string exact(kRootName);
    if (std::ranges::binary_search(*names, exact)) {
        if (auto size = regular_size(exact, true)) return std::pair{exact, TilesetFile{exact, root / exact, *size}};
        return std::nullopt;
    }
    std::optional<std::pair<std::string, TilesetFile>> found;
    for (const std::string& raw : *names) {
        if (!equals_ascii_nocase(raw, kRootName)) continue;
        auto size = regular_size(raw, false);
        if (!size) continue;
        if (found) return std::nullopt;
        found = std::pair{raw, TilesetFile{exact, root / raw, *size}};
    }
    return found;
}

}  // namespace

TilesetWalk::TilesetWalk(const std::filesystem::path& root, std::vector<std::string>* left_out) {
    auto entry = root_entry(root);
    std::string skipped;
    if (entry) {
        skipped = entry->first;
        root_file_ = std::move(entry->second);
    }
    walk_.emplace(root, "", left_out, std::move(skipped));
}

std::expected<std::optional<TilesetFile>, std::string> TilesetWalk::next() {
    if (root_file_) return std::exchange(root_file_, std::nullopt);
    return walk_->next();
}

}  // namespace orvane::tilesets
