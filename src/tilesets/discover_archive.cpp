#include "tilesets/discover_folder.hpp"

#include "tilesets/left_out_references.hpp"
#include "tilesets/open_zip.hpp"
#include "tilesets/scan_root_file.hpp"
#include "tilesets/source_entry.hpp"
#include "tilesets/zip_root.hpp"

namespace orvane::tilesets {

std::expected<Info, std::string> discover_archive(const std::filesystem::path& path,
                                                  const std::string& kind,
                                                  const std::function<bool()>& cancelled) {
    auto archive = open_zip(path);
    if (!archive) return std::unexpected(archive.error());
    const zip::Entry* root = find_zip_root(*archive);
    if (root == nullptr) {
        return std::unexpected(
            "No tileset.json in this zip \u2014 it doesn't look like a 3D Tiles tileset.");
    }
    // Read by its stored name, which may spell tileset.json in another case.
    const std::string prefix = root_prefix(*root);
    std::vector<std::string> left_out;
    for (const zip::Entry& entry : archive->entries()) {
        if (auto junk = junk_in_tileset(entry, prefix)) left_out.push_back(std::move(*junk));
    }
    LeftOutReferences references(left_out);
    RootScanOptions options;
    options.cancelled = cancelled;
    if (!references.empty()) options.content_uri = [&](std::string_view uri) { references.check(uri); };
    auto head = scan_root_entry(*archive, *root, options);
    if (!head) return std::unexpected(head.error());

    Info info;
    for (const zip::Entry& entry : archive->entries()) {
        auto kept = kept_entry(*archive, entry, prefix);
        if (!kept) return std::unexpected(kept.error());
        if (!*kept) continue;
        ++info.file_count;
        info.total_bytes += entry.compressed_size;
    }
    if (info.file_count < 2) {
        return std::unexpected(
            "This zip only has a tileset.json \u2014 no tile content beside it to pack.");
    }
    if (auto refusal = references.refusal()) return std::unexpected(*refusal);
    info.location = head->location;
    info.footprint = head->footprint;
    info.version = std::move(head->version);
    info.source = ZipSource{path, prefix};
    info.kind = kind;
    return info;
}

}  // namespace orvane::tilesets
