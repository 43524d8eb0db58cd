#include <vector>

#include "tilesets/open_zip.hpp"
#include "tilesets/pack_folder.hpp"
#include "tilesets/source_entry.hpp"
#include "tilesets/stored_name.hpp"
#include "zip/background_check.hpp"

namespace orvane::tilesets {

namespace {

std::string unsupported_method(const std::string& name, std::uint16_t method) {
    return "\u201C" + name + "\u201D uses Unsupported(" + std::to_string(method) +
           ") compression; 3TZ only allows stored or deflate. Re-zip the folder (or drop the "
           "folder itself).";
}

std::string damaged(const std::string& fault) {
    if (fault == "cancelled") return fault;
    return "This archive is damaged: " + fault + ". Re-zip the folder (or drop the folder itself).";
}

struct KeptEntry {
    const zip::Entry* entry;
    std::string name;  // inside the tileset
};

std::expected<std::vector<KeptEntry>, std::string> kept_entries(const zip::Reader& archive,
                                                                const std::string& prefix,
                                                                const std::function<bool()>& cancelled) {
    std::vector<KeptEntry> kept;
    for (const zip::Entry& entry : archive.entries()) {
        if (cancelled && cancelled()) return std::unexpected("cancelled");
        auto name = kept_entry(archive, entry, prefix, KeptHeader::left_to_copy);
        if (!name) return std::unexpected(name.error());
        if (!*name) continue;
        if (entry.method != zip::method_stored && entry.method != zip::method_deflated) {
            return std::unexpected(unsupported_method(**name, entry.method));
        }
        kept.push_back({&entry, std::move(**name)});
    }
    return kept;
}

}  // namespace

std::expected<void, std::string> pack_archive(zip::Writer& writer, const std::filesystem::path& path,
                                              const std::string& prefix, PackMeter& meter,
                                              const std::function<bool()>& cancelled,
                                              std::vector<IndexRecord>& records) {
    auto archive = open_zip(path);
    if (!archive) return std::unexpected(archive.error());
    auto kept = kept_entries(*archive, prefix, cancelled);
    if (!kept) return std::unexpected(kept.error());
    // The raw copies keep the bytes as they are; every copied entry is read
    // through beside them, so that a damaged one fails the packing.
    std::vector<const zip::Entry*> entries;
    entries.reserve(kept->size());
    for (const KeptEntry& k : *kept) entries.push_back(k.entry);
    zip::BackgroundCheck checks(*archive, std::move(entries), cancelled);
    writer.set_cancellation(cancelled);
    for (const KeptEntry& k : *kept) {
        if (cancelled && cancelled()) return std::unexpected("cancelled");
        if (checks.failed()) break;
        const std::string name = stored_name(k.name);
        auto copied = writer.copy_raw(*archive, *k.entry, name);
        if (!copied) return std::unexpected(copied.error());
        records.push_back(make_record(name, *copied));
        meter.add(k.entry->compressed_size);
    }
    auto checked = checks.wait();
    if (!checked) return std::unexpected(damaged(checked.error()));
    return {};
}

}  // namespace orvane::tilesets
