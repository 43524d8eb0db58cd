#pragma once
// Packing a tileset into one .3tz archive: its entries, then the index.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "base/unique_fd.hpp"
#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

// (stage, fraction): "Packing tiles" from 0 while entries are written, then
// "Writing index" at 0.95.
using PackProgress = std::function<void(const std::string& stage, double fraction)>;

// Writes the tileset that `info` describes into `output` (the created, empty
// file at `output_path`; closed when the archive is finished), the index
// last, as append_index would add it. Folder files are deflated at level 6 on all cores, or stored
// when precompressed(); archive entries are copied raw. The number of index
// records, "cancelled" when `cancelled` answers true before an entry, or the
// failure's text.
std::expected<std::uint64_t, std::string> write_3tz(const Info& info,
                                                    const std::filesystem::path& output_path,
                                                    UniqueFd output, const PackProgress& progress,
                                                    const std::function<bool()>& cancelled);

// The same, also passing over the file at `replaced` (when there is one): the
// output that the written file will replace once the conversion succeeds.
std::expected<std::uint64_t, std::string> write_3tz_replacing(const Info& info,
                                                              const std::filesystem::path& output_path,
                                                              UniqueFd output,
                                                              const std::filesystem::path& replaced,
                                                              const PackProgress& progress,
                                                              const std::function<bool()>& cancelled);

// Appends "@3dtilesIndex1@" to the finished archive at `path`: one record
// per entry (MD5 of its stored name, its local header's offset), in
// sort_index order. The number of records, or the failure's text.
std::expected<std::uint64_t, std::string> append_index(const std::filesystem::path& path);

}  // namespace orvane::tilesets
