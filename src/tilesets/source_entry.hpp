#pragma once
// The checks every kept entry of a ZIP-based source passes before it is
// counted or copied.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zip/reader.hpp"

namespace orvane::tilesets {

// Whether kept_entry reads the local header of a kept entry itself, or
// leaves it to the raw copy that follows (which reads it anyway).
enum class KeptHeader { read, left_to_copy };

// The entry's name inside the tileset when it is kept (none when left out),
// after its local header was read; an encrypted kept entry and a header that
// does not read are errors. Encrypted entries that are left out are passed
// over without reading their headers.
std::expected<std::optional<std::string>, std::string> kept_entry(const zip::Reader& archive,
                                                                  const zip::Entry& entry,
                                                                  std::string_view prefix,
                                                                  KeptHeader header_check = KeptHeader::read);

}  // namespace orvane::tilesets
