#include "tilesets/open_zip.hpp"
#include "tilesets/pack_folder.hpp"
#include "tilesets/source_entry.hpp"
#include "tilesets/stored_name.hpp"

namespace orvane::tiles3d {

namespace {

std::string unsupported_method(const std::string& name, std::uint16_t method) {
    return "\u201C" + name + "\u201D uses Unsupported(" + std::to_string(method) +
           ") compression; 3TZ only allows stored or deflate. Re-zip the folder (or drop the "
           "folder itself).";
}

}  // namespace

std::expected<void, std::string> pack_archive(zip::Writer& writer, const std::filesystem::path& path,
                                              const std::string& prefix, PackMeter& meter,
                                              const std::function<bool()>& cancelled) {
    auto archive = open_zip(path);
    if (!archive) return std::unexpected(archive.error());
    for (const zip::Entry& entry : archive->entries()) {
        if (cancelled && cancelled()) return std::unexpected("cancelled");
        auto kept = kept_entry(*archive, entry, prefix, KeptHeader::left_to_copy);
        if (!kept) return std::unexpected(kept.error());
        if (!*kept) continue;
        if (entry.method != zip::method_stored && entry.method != zip::method_deflated) {
            return std::unexpected(unsupported_method(**kept, entry.method));
        }
        auto copied = writer.copy_raw(*archive, entry, stored_name(**kept));
        if (!copied) return std::unexpected(copied.error());
        meter.add(entry.compressed_size);
    }
    return {};
}

}  // namespace orvane::tiles3d
