#pragma once
// A bounds-checked ZIP reader over an open file.
//
// Opening reads the end records (the end-of-central-directory record behind
// a comment of up to 65,535 bytes, the ZIP64 locator and end record when
// present) and every central-directory record (ZIP64 extra fields applied).
// Every offset, length and count the archive declares is checked against the
// file's size before use; no buffer is sized from a declared value without a
// bound. Entry data is located through the entry's local header, which must
// agree with the central record (signature, name and method always; CRC-32
// and sizes only when bit 3 is clear). Encrypted entries are refused.
//
// Errors are short lower-case phrases, file and entry names between “ and ”,
// meant to follow a caller's prefix such as "Not a readable zip: ".
//
// Reading never changes the Reader (pread at explicit offsets), so one
// Reader may serve several threads at once.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/unique_fd.hpp"
#include "zip/entry.hpp"

namespace orvane::zip {

// Receives consecutive pieces of an entry's data; an error stops the read
// and becomes its result.
using DataSink = std::function<std::expected<void, std::string>(std::string_view piece)>;

class Reader {
public:
    // Reads the directory of the archive on `fd` (taken over; closed with the
    // Reader). Use open_file (zip/file.hpp) to open a path first.
    static std::expected<Reader, std::string> read(UniqueFd fd);

    Reader(Reader&&) noexcept = default;
    Reader& operator=(Reader&&) noexcept = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Entries in central-directory order.
    const std::vector<Entry>& entries() const { return entries_; }

    // Exact (byte-wise) name look-up through a hash index; with duplicate
    // names the first in directory order is found.
    const Entry* find(std::string_view name) const;
    std::optional<std::size_t> index_of(std::string_view name) const;

    // Reads and checks the entry's local header; the offset of its first data
    // byte. The compressed data is checked to lie before the central directory.
    std::expected<std::uint64_t, std::string> data_offset(const Entry& entry) const;

    // The whole uncompressed content. Fails before reading when the declared
    // size exceeds `cap`; the data must match the declared size and CRC-32.
    std::expected<std::string, std::string> read(const Entry& entry, std::uint64_t cap) const;

    // The uncompressed content in pieces of at most 64 KiB, with the same
    // checks as read(); the CRC-32 and size are checked after the last piece,
    // so a sink may see data of an entry that then fails.
    std::expected<void, std::string> stream(const Entry& entry, const DataSink& sink) const;

    // The compressed bytes exactly as stored (compressed_size of them), in
    // pieces; no CRC check (nothing is decompressed).
    std::expected<void, std::string> stream_raw(const Entry& entry, const DataSink& sink) const;

    // `length` bytes from `offset` within a stored entry's data, for random
    // access into large stored members; fails for other methods or a range
    // past the entry's end.
    std::expected<std::string, std::string> read_stored_range(const Entry& entry, std::uint64_t offset,
                                                              std::uint64_t length) const;

    std::uint64_t file_size() const { return file_size_; }
    // Where the central directory starts (an append writes from here on).
    std::uint64_t central_directory_offset() const { return cd_offset_; }
    std::uint64_t central_directory_size() const { return cd_size_; }
    const std::string& comment() const { return comment_; }
    int fd() const { return fd_.get(); }

private:
    Reader() = default;
    friend struct ReaderAccess;

    UniqueFd fd_;
    std::uint64_t file_size_ = 0;
    std::uint64_t cd_offset_ = 0;
    std::uint64_t cd_size_ = 0;
    std::string comment_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace orvane::zip
