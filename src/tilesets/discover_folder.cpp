#include "tilesets/discover_folder.hpp"

#include <numeric>

#include "tilesets/find_dir_root.hpp"
#include "tilesets/left_out_references.hpp"
#include "tilesets/scan_root_file.hpp"
#include "tilesets/folder_walk.hpp"

namespace orvane::tilesets {

namespace {

std::filesystem::path parent_or_self(const std::filesystem::path& path) {
    std::filesystem::path parent = path.parent_path();
    // A bare "tileset.json" lies in the current folder.
    return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

std::expected<Info, std::string> discover_folder(const std::filesystem::path& path,
                                                 bool given_root_file,
                                                 const std::function<bool()>& cancelled) {
    std::optional<std::filesystem::path> root =
        given_root_file ? parent_or_self(path) : find_dir_root(path);
    if (!root) {
        return std::unexpected(
            "No tileset.json in this folder \u2014 it doesn't look like a 3D Tiles tileset.");
    }
    std::vector<std::string> left_out;
    // Counted as they are walked: no list of the files is kept.
    std::uint64_t count = 0, total = 0;
    TilesetWalk files(*root, &left_out);
    for (;;) {
        auto file = files.next();
        if (!file) return std::unexpected(file.error());
        if (!*file) break;
        ++count;
        total += (*file)->size;
    }
    LeftOutReferences references(left_out);
    RootScanOptions options;
    options.cancelled = cancelled;
    if (!references.empty()) options.content_uri = [&](std::string_view uri) { references.check(uri); };
    auto head = scan_root_file(*root / kRootName, options);
    if (!head) return std::unexpected(head.error());
    if (count < 2) {
        return std::unexpected(
            "This folder only has a tileset.json \u2014 no tile content beside it to pack.");
    }
    if (auto refusal = references.refusal()) return std::unexpected(*refusal);
    Info info;
    info.location = head->location;
    info.footprint = head->footprint;
    info.version = std::move(head->version);
    info.source = FolderSource{*root};
    info.kind = "tileset";
    info.file_count = count;
    info.total_bytes = total;
    return info;
}

}  // namespace orvane::tilesets
