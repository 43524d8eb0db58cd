#pragma once
// The root "tileset.json" of a folder or of an archive, scanned as it is
// read (see root_scan.hpp): never held whole.

#include <expected>
#include <filesystem>
#include <string>

#include "tilesets/root_scan.hpp"
#include "zip/reader.hpp"

namespace orvane::tilesets {

// The errors are those of scan_tileset; a file or entry that cannot be
// opened gives "Couldn't read tileset.json: " + the system's or the ZIP
// reader's text.
std::expected<TilesetHead, std::string> scan_root_file(const std::filesystem::path& path,
                                                       const RootScanOptions& options = {});
std::expected<TilesetHead, std::string> scan_root_entry(const zip::Reader& archive, const zip::Entry& entry,
                                                        const RootScanOptions& options = {});

}  // namespace orvane::tilesets
