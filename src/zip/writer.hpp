#pragma once
// A ZIP writer for archives whose every local header carries the final
// CRC-32 and both sizes (bit 3 never set, no data descriptors).
//
// Writes go through a 1 MiB buffer; after an entry's data the writer goes
// back and fills in its local header. ZIP64 is used where the format needs
// it: a ZIP64 local header for entries started in large form, ZIP64 extra
// fields in central records whose size or offset does not fit 32 bits, and
// the ZIP64 end record and locator when the entry count reaches 0xFFFF or the
// directory's size or offset reaches 0xFFFFFFFF. An entry started in plain
// form whose data reaches 4 GiB − 1 fails instead of wrapping.
//
// Every entry gets a fixed DOS time (1980-01-01 00:00 by default), Unix mode
// 0644 in its external attributes and the UTF-8 flag when its name is not
// ASCII. Duplicate names are refused. The first failure sticks: every later
// call returns it, and finish() never succeeds after it. finish() writes the
// central directory and end records, flushes and fsyncs: a failed write,
// flush or fsync is an error (fsync's "not supported" is ignored).
//
// Deflating: add() of whole bytes up to whole_deflate_limit uses one-shot
// compression, larger data and begin_entry()/write() stream through zlib.
// The same bytes and options always give the same archive bytes.
//
// Error texts are short lower-case phrases, entry names between “ and ”;
// system failures end with the system's error text after a colon.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/unique_fd.hpp"
#include "zip/entry.hpp"

namespace orvane::zip {

class Reader;

struct EntryOptions {
    std::uint16_t method = method_deflated;  // stored or deflated only
    int level = 6;                           // deflate level 1..9
    bool large = false;                      // start in ZIP64 form (data may reach 4 GiB)
    std::uint16_t dos_time = dos_time_midnight;
    std::uint16_t dos_date = dos_date_1980;
    std::uint32_t unix_mode = 0100644;       // regular file, rw-r--r--
};

// An entry whose compressed bytes are already made (raw copies, parallel deflate).
struct CompressedEntry {
    std::uint16_t method = method_stored;
    std::uint32_t crc32 = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint16_t dos_time = dos_time_midnight;
    std::uint16_t dos_date = dos_date_1980;
    std::uint32_t unix_mode = 0100644;
    bool large = false;  // ZIP64 local header; implied when a size does not fit 32 bits
};

// Whole data up to this size is deflated in one call (see deflate_whole).
inline constexpr std::uint64_t whole_deflate_limit = 4u << 20;

class Writer {
public:
    // A new archive written from offset 0 of `fd`. The descriptor stays the
    // caller's (not closed by the Writer); the file should be empty.
    static Writer start(int fd);
    // The same over a descriptor the Writer owns and closes.
    static Writer start(UniqueFd fd);

    // Append in place to the finished archive on `fd` (opened read-write):
    // its entries are kept, writing starts where its central directory began,
    // and finish() lists the old entries in their old order, then the new
    // ones. The file is truncated to the new end. Fails with the archive's
    // fault when it does not read as a ZIP archive.
    static std::expected<Writer, std::string> append(int fd);
    static std::expected<Writer, std::string> append(UniqueFd fd);

    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();  // an unfinished archive is left as it is

    // Starts a streamed entry; its data follows through write(), then
    // end_entry(). Returns the offset of its local header.
    std::expected<std::uint64_t, std::string> begin_entry(std::string_view name,
                                                          const EntryOptions& options = {});
    std::expected<void, std::string> write(std::string_view bytes);
    std::expected<void, std::string> end_entry();

    // A whole entry in one call; returns its local header offset.
    std::expected<std::uint64_t, std::string> add(std::string_view name, std::string_view bytes,
                                                  const EntryOptions& options = {});

    // An entry from its compressed bytes, written as they are.
    std::expected<std::uint64_t, std::string> add_compressed(std::string_view name,
                                                             const CompressedEntry& entry,
                                                             std::string_view compressed);

    // Raw copy of a reader's entry under `name` (empty: its own name): its
    // compressed bytes, method, CRC-32, sizes and DOS time are kept, a fresh
    // local header is written from the central record's values (a source
    // that used a data descriptor comes out without one); Unix mode 0644.
    // Fails when the source yields fewer bytes than its compressed size, or
    // the entry is encrypted.
    std::expected<std::uint64_t, std::string> copy_raw(const Reader& source, const Entry& entry,
                                                       std::string_view name = {});
    // The same for an entry whose local header the caller has checked:
    // `data_offset` is what source.data_offset(entry) gave.
    std::expected<std::uint64_t, std::string> copy_raw(const Reader& source, const Entry& entry,
                                                       std::uint64_t data_offset, std::string_view name = {});

    // Asked between the pieces of a raw copy; true ends the copy, and the
    // archive, with "cancelled".
    void set_cancellation(std::function<bool()> cancelled);

    // Central directory, end records, flush, fsync.
    std::expected<void, std::string> finish();

    // Where the next local header would start.
    std::uint64_t offset() const;
    // Entries in the archive so far (old ones of an append included).
    std::size_t entry_count() const;
    bool contains(std::string_view name) const;
    // The refusal a new entry of this name would meet (empty, too long,
    // duplicate), without starting it.
    std::expected<void, std::string> check_name(std::string_view name) const;

    struct State;  // defined in the implementation

private:
    explicit Writer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orvane::zip
