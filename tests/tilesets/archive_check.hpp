#pragma once
// Reads a packed .3tz back byte by byte and checks what every reader relies
// on: entry order, the index's records, and the local headers.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::tilesets::testing {

struct LocalHeader {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::string name;
};

// The local header at `offset`, ZIP64 sizes applied; none when it does not
// read.
std::optional<LocalHeader> local_header(const std::filesystem::path& archive, std::uint64_t offset);

// Checks the archive as a .3tz: the entries are `names` in this order and then
// the index, stored and last; one index record per entry (MD5 of the stored
// name, that entry's local-header offset) in the index's order; every local
// header agrees with the central record, carries CRC and sizes and no data
// descriptor; 1980-01-01 times and mode 0644 for written entries. With
// `methods_by_name`, each entry is stored exactly when the name is
// precompressed. Returns the archive's entry names (index included).
std::vector<std::string> check_3tz(const std::filesystem::path& archive,
                                   const std::vector<std::string>& names, bool methods_by_name,
                                   bool fixed_times = true);

// For each archive, the names and sizes (sorted) that the 3d-tiles-tools
// reader finds in it through its index, by running it once for all
// (installed into a cache folder first if needed).
using NamedSizes = std::vector<std::pair<std::string, long long>>;
std::vector<NamedSizes> peer_read(const std::vector<std::filesystem::path>& archives);

}  // namespace orvane::tilesets::testing
