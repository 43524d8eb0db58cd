#include "tile_packages/archive.hpp"

// Placeholder until the ZIP reader is part of the build.

namespace orvane::tpk {

class ArchiveReader {};

Archive::Archive(std::unique_ptr<ArchiveReader> reader) : reader_(std::move(reader)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;
const std::vector<std::string>& Archive::names() const { return names_; }

std::expected<Archive, std::string> open_archive(const std::string&) {
    return std::unexpected("Reading .tpk packages is not available in this build yet.");
}

std::expected<EntryBytes, std::string> read_entry(const Archive&, const std::string& name) {
    return std::unexpected("missing entry in .tpk: " + name);
}

std::expected<EntryBytes, std::string> read_entry_capped(const Archive&, const std::string& name,
                                                         std::uint64_t) {
    return std::unexpected("missing entry in .tpk: " + name);
}

std::expected<EntryBytes, std::string> read_entry_prefix(const Archive&, const std::string& name,
                                                         std::size_t) {
    return std::unexpected("missing entry in .tpk: " + name);
}

}  // namespace orvane::tpk
