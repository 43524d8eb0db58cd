#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tilesets/index_record.hpp"
#include "tilesets/pack_meter.hpp"
#include "zip/writer.hpp"

namespace orvane::tilesets {

// Device and inode of a file the packing writes or replaces, so that it is
// never packed into itself even when its path cannot be made canonical.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};
using FileIdentities = std::vector<FileIdentity>;

// The folder's tileset files, "tileset.json" first, deflated in parallel
// (or stored when precompressed) into `writer`; the files in `outputs` are
// passed over. Each written entry's index record goes to `records`.
std::expected<void, std::string> pack_folder(zip::Writer& writer, const std::filesystem::path& root,
                                             const FileIdentities& outputs, PackMeter& meter,
                                             const std::function<bool()>& cancelled,
                                             std::vector<IndexRecord>& records);

// The kept entries of the archive copied raw under their names inside the
// tileset, each with its index record in `records`.
std::expected<void, std::string> pack_archive(zip::Writer& writer, const std::filesystem::path& archive,
                                              const std::string& prefix, PackMeter& meter,
                                              const std::function<bool()>& cancelled,
                                              std::vector<IndexRecord>& records);

}  // namespace orvane::tilesets
