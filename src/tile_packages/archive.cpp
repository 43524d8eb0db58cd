#include "tile_packages/archive.hpp"

#include <algorithm>
#include <cerrno>
#include <new>

#include "base/final_component.hpp"
#include "base/system_error.hpp"
#include "zip/file.hpp"
#include "tile_packages/archive_reader.hpp"

namespace orvane::tile_packages {

namespace {

// A deflated entry can be far larger than the package (a real bundle of
// 16,384 large tiles exceeds 1.5 GB) but is never read beyond this.
constexpr std::uint64_t kDeflatedLimit = std::uint64_t{2} << 30;

// An index is read whole, its checksum verified, up to this size; a larger
// one is read only as far as its records go.
constexpr std::uint64_t kWholeIndexLimit = 1 << 20;

std::string reading(const std::string& name, const std::string& error) {
    return "reading " + name + ": " + error;
}

std::expected<const zip::Entry*, std::string> entry_named(const Archive& archive,
                                                          const std::string& name) {
    const zip::Entry* entry = archive.reader().zip.find(name);
    if (entry == nullptr) return std::unexpected("missing entry in .tpk: " + name);
    return entry;
}

// The whole entry, refused before reading when it declares more than `cap`.
std::expected<EntryBytes, std::string> read_whole(const Archive& archive, const std::string& name,
                                                  const zip::Entry& entry, std::uint64_t cap) {
    try {
        auto data = archive.reader().zip.read(entry, cap);
        if (!data) return std::unexpected(reading(name, data.error()));
        return std::move(*data);
    } catch (const std::bad_alloc&) {
        return std::unexpected(reading(name, "not enough memory for the entry"));
    }
}

}  // namespace

Archive::Archive(std::unique_ptr<ArchiveReader> reader) : reader_(std::move(reader)) {
    names_.reserve(reader_->zip.entries().size());
    for (const zip::Entry& entry : reader_->zip.entries()) names_.push_back(entry.name);
}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;
const std::vector<std::string>& Archive::names() const { return names_; }

std::expected<Archive, std::string> open_archive(const std::string& path, std::string_view noun) {
    // The system would open only the part before a NUL byte: another file.
    if (path.find('\0') != std::string::npos) {
        return std::unexpected("can't open " + path + ": " + system_error_text(ENOENT));
    }
    auto fd = zip::open_file(path);
    if (!fd) return std::unexpected("can't open " + path + ": " + fd.error());
    auto reader = zip::Reader::read(std::move(*fd));
    if (!reader) {
        return std::unexpected("\u201C" + file_name(path) + "\u201D isn't a readable " +
                               std::string(noun) + " (zip): " + reader.error());
    }
    return Archive(std::make_unique<ArchiveReader>(std::move(*reader)));
}

std::expected<EntryBytes, std::string> read_entry(const Archive& archive, const std::string& name) {
    auto entry = entry_named(archive, name);
    if (!entry) return std::unexpected(entry.error());
    // A stored entry's size is bounded by the file it lies in.
    const std::uint64_t cap = (*entry)->method == zip::method_stored
                                  ? archive.reader().zip.file_size()
                                  : kDeflatedLimit;
    return read_whole(archive, name, **entry, cap);
}

std::expected<EntryBytes, std::string> read_entry_capped(const Archive& archive,
                                                         const std::string& name,
                                                         std::uint64_t cap) {
    auto entry = entry_named(archive, name);
    if (!entry) return std::unexpected(entry.error());
    return read_whole(archive, name, **entry, cap);
}

std::expected<EntryBytes, std::string> read_entry_prefix(const Archive& archive,
                                                         const std::string& name,
                                                         std::size_t limit) {
    auto entry = entry_named(archive, name);
    if (!entry) return std::unexpected(entry.error());
    const zip::Entry& e = **entry;
    if (e.uncompressed_size <= std::max<std::uint64_t>(limit, kWholeIndexLimit)) {
        auto whole = read_whole(archive, name, e, std::max<std::uint64_t>(limit, kWholeIndexLimit));
        if (whole && whole->size() > limit) whole->resize(limit);
        return whole;
    }
    // Only the first `limit` bytes are wanted: the read stops there, so the
    // checksum of the whole entry is never seen.
    static const std::string kEnough = "enough";
    EntryBytes bytes;
    bytes.reserve(limit);
    auto streamed = archive.reader().zip.stream(e, [&](std::string_view piece)
                                                       -> std::expected<void, std::string> {
        const std::size_t take = std::min(piece.size(), limit - bytes.size());
        bytes.append(piece.substr(0, take));
        if (bytes.size() == limit) return std::unexpected(kEnough);
        return {};
    });
    if (!streamed && streamed.error() != kEnough) {
        return std::unexpected(reading(name, streamed.error()));
    }
    return bytes;
}

}  // namespace orvane::tile_packages
