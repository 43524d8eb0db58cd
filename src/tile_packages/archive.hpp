#pragma once
// A tile package opened as a ZIP archive: its entry names in directory order,
// bounded reads of one entry, and the search for its configuration entry.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::tile_packages {

class ArchiveReader;  // the ZIP reader behind an Archive

class Archive {
public:
    explicit Archive(std::unique_ptr<ArchiveReader> reader);
    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    // The entry names as stored, in the order of the central directory.
    const std::vector<std::string>& names() const;
    ArchiveReader& reader() const { return *reader_; }

private:
    std::unique_ptr<ArchiveReader> reader_;
    std::vector<std::string> names_;
};

// An entry's bytes as the ZIP reader hands them over (moved, never copied).
using EntryBytes = std::string;

// Opens the package read-only and reads its ZIP directory; messages name it
// as a `noun` (".tpk" or ".tpkx").
std::expected<Archive, std::string> open_archive(const std::string& path,
                                                 std::string_view noun = ".tpk");

// The stored name of the configuration entry: the first "conf.xml" (any
// letter case, at the root or after a "/") whose name also holds "layers/",
// otherwise the first one met.
std::optional<std::string> find_conf(const Archive& archive);
std::optional<std::string> find_conf(const std::vector<std::string>& names);

// The whole uncompressed content of an entry, its checksum verified.
std::expected<EntryBytes, std::string> read_entry(const Archive& archive, const std::string& name);

// The same, refused before reading when the entry declares more than `cap`
// bytes.
std::expected<EntryBytes, std::string> read_entry_capped(const Archive& archive,
                                                         const std::string& name,
                                                         std::uint64_t cap);

// At most the first `limit` bytes of an entry (all of a shorter one). The
// checksum is verified when the whole entry was read.
std::expected<EntryBytes, std::string> read_entry_prefix(const Archive& archive,
                                                         const std::string& name,
                                                         std::size_t limit);

}  // namespace orvane::tile_packages
