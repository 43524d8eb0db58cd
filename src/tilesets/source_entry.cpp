#include "tilesets/source_entry.hpp"

#include "base/escaped_name.hpp"
#include "tilesets/plain_name.hpp"
#include "tilesets/zip_root.hpp"

namespace orvane::tilesets {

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
    // Readers look entries up by names decoded as UTF-8 text; Python's
    // zipfile cannot even open an archive flagged UTF-8 with other bytes.
    if (name && !is_plain_name(entry.name)) {
        return std::unexpected(unplain_name_refusal(entry.name, "Rename it and re-zip the folder."));
    }
    if (name && header_check == KeptHeader::left_to_copy) return name;
    auto header = archive.data_offset(entry);
    if (!header) return std::unexpected(header.error());
    return name;
}

}  // namespace orvane::tilesets
