#pragma once
// Writing a stream of entries through a Writer with their deflating spread
// over a bounded pool of threads.
//
// Entries are pulled from `next` in order and written strictly in that
// order; the archive is byte-identical to a run with one thread. Workers
// read and compress entries whose data is at most whole_deflate_limit bytes
// ahead of the writing thread, within a window of entries and of bytes in
// flight; a larger file is streamed by the writing thread itself in pieces
// when its turn comes, never read whole. Memory therefore stays bounded by
// the window whatever the number and size of the entries.
//
// Stored entries (options.method == method_stored) go through the same
// order, their CRC-32 computed by the workers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "zip/writer.hpp"

namespace orvane::zip {

struct PackItem {
    std::string name;
    // The entry's data: the bytes themselves, or a file read in pieces.
    std::variant<std::string, std::filesystem::path> source;
    EntryOptions options;
};

struct PackError {
    enum class Kind {
        cancelled,    // the cancellation test answered true before an entry
        open_source,  // the item's file could not be opened: text is the system's error
        read_source,  // reading the item's file failed: text is the system's error
        archive,      // the Writer refused or failed: text is its error
    };
    Kind kind = Kind::archive;
    std::string text;
    std::string name;            // the failing item's entry name
    std::filesystem::path path;  // its file, when it had one
};

struct PackOptions {
    unsigned threads = 0;                   // 0: one per core
    std::size_t window_entries = 0;         // 0: 8 per thread
    std::uint64_t window_bytes = 16u << 20; // uncompressed bytes read ahead at most
    // Asked before every entry is written; true ends the run with Kind::cancelled.
    std::function<bool()> cancelled;
    // Told after every entry is written, in order: the item, the offset of
    // its local header and the number of data bytes it held.
    std::function<void(const PackItem& item, std::uint64_t local_header_offset,
                       std::uint64_t data_bytes)> on_written;
};

// Writes every item `next` yields until it yields nothing; the number of
// entries written. The Writer is left unfinished (call finish()).
std::expected<std::uint64_t, PackError> write_entries(Writer& writer,
                                                      const std::function<std::optional<PackItem>()>& next,
                                                      const PackOptions& options = {});

}  // namespace orvane::zip
