#include "tilesets/source_entry.hpp"

#include "tilesets/zip_root.hpp"

namespace orvane::tiles3d {

std::expected<std::optional<std::string>, std::string> kept_entry(const zip::Reader& archive,
                                                                  const zip::Entry& entry,
                                                                  std::string_view prefix,
                                                                  KeptHeader header_check) {
    std::optional<std::string> name = packable(entry, prefix);
    if (entry.encrypted()) {
        if (!name) return std::nullopt;
        return std::unexpected("\u201C" + *name +
                               "\u201D is encrypted; 3TZ only allows plain stored or deflate "
                               "entries. Re-zip the folder (or drop the folder itself).");
    }
    if (name && header_check == KeptHeader::left_to_copy) return name;
    auto header = archive.data_offset(entry);
    if (!header) return std::unexpected(header.error());
    return name;
}

}  // namespace orvane::tiles3d
