#include "zip/central_directory.hpp"

#include <algorithm>
#include <string_view>

#include "zip/file_io.hpp"
#include "zip/le_bytes.hpp"
#include "zip/records.hpp"
#include "zip/zip64_extra.hpp"

namespace orvane::zip {
namespace {

struct EndRecord {
    std::uint64_t position = 0;  // of the record in the file
    std::uint64_t entry_count = 0;
    std::uint64_t cd_size = 0;
    std::uint64_t cd_offset = 0;
    std::uint64_t directory_limit = 0;  // the directory ends at or before this offset
    std::string comment;
};

// Why a file has no end record: an archive cut short (or damaged at its
// end) still starts with one of the records that begin an archive; any other
// file is not an archive at all.
std::string missing_end_record(int fd, std::uint64_t file_size) {
    unsigned char start[4] = {};
    const bool starts_as_archive =
        file_size >= sizeof start && read_at(fd, start, sizeof start, 0) &&
        (get32(start) == sig_local_header || get32(start) == sig_end_record || get32(start) == sig_spanned);
    return starts_as_archive ? "no end of central directory record" : "not a ZIP archive";
}

// The end record nearest the end of the file; one whose comment reaches
// exactly to the end is preferred over one followed by other bytes.
std::expected<EndRecord, std::string> find_end_record(int fd, std::uint64_t file_size) {
    if (file_size < end_record_size) return std::unexpected(missing_end_record(fd, file_size));
    std::uint64_t tail_size = std::min<std::uint64_t>(file_size, end_record_size + max_comment_size);
    std::string tail(tail_size, '\0');
    std::uint64_t tail_start = file_size - tail_size;
    if (auto r = read_at(fd, tail.data(), tail.size(), tail_start); !r) return std::unexpected(r.error());
    const unsigned char* t = bytes_of(tail);
    std::optional<std::size_t> found;
    for (std::size_t pos = tail_size - end_record_size + 1; pos-- > 0;) {
        if (get32(t + pos) != sig_end_record) continue;
        std::size_t comment_end = pos + end_record_size + get16(t + pos + 20);
        if (comment_end == tail_size) {
            found = pos;
            break;
        }
        if (comment_end < tail_size && !found) found = pos;
    }
    if (!found) return std::unexpected(missing_end_record(fd, file_size));
    const unsigned char* e = t + *found;
    if (get16(e + 4) != 0 || get16(e + 6) != 0) return std::unexpected("multi-disk archives are not supported");
    EndRecord end;
    end.position = tail_start + *found;
    end.entry_count = get16(e + 10);
    end.cd_size = get32(e + 12);
    end.cd_offset = get32(e + 16);
    end.directory_limit = end.position;
    end.comment.assign(tail, *found + end_record_size, get16(e + 20));
    return end;
}

// Replaces the end record's values by those of the ZIP64 end record when a
// locator stands right before it.
std::expected<void, std::string> apply_zip64_end(int fd, EndRecord& end) {
    if (end.position < zip64_locator_size) return {};
    unsigned char loc[zip64_locator_size];
    std::uint64_t loc_pos = end.position - zip64_locator_size;
    if (auto r = read_at(fd, loc, sizeof loc, loc_pos); !r) return std::unexpected(r.error());
    if (get32(loc) != sig_zip64_locator) return {};
    std::uint64_t record_pos = get64(loc + 8);
    if (record_pos > loc_pos || loc_pos - record_pos < zip64_end_record_size)
        return std::unexpected("zip64 end record outside the file");
    unsigned char rec[zip64_end_record_size];
    if (auto r = read_at(fd, rec, sizeof rec, record_pos); !r) return std::unexpected(r.error());
    if (get32(rec) != sig_zip64_end_record) return std::unexpected("bad zip64 end record");
    if (get32(rec + 16) != 0 || get32(rec + 20) != 0) return std::unexpected("multi-disk archives are not supported");
    end.entry_count = get64(rec + 32);
    end.cd_size = get64(rec + 40);
    end.cd_offset = get64(rec + 48);
    end.directory_limit = record_pos;
    return {};
}

// Reads the directory's bytes in pieces through a small buffer.
class DirectoryStream {
public:
    DirectoryStream(int fd, std::uint64_t offset, std::uint64_t size) : fd_(fd), pos_(offset), left_(size) {}

    // The next `n` bytes, valid until the next call; an error when the
    // directory ends first.
    std::expected<const unsigned char*, std::string> take(std::size_t n) {
        if (n > left_ + (buffer_.size() - used_)) return std::unexpected("truncated central directory");
        if (buffer_.size() - used_ < n) {
            buffer_.erase(0, used_);
            used_ = 0;
            std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(left_, std::max<std::size_t>(chunk, n - buffer_.size())));
            std::size_t had = buffer_.size();
            buffer_.resize(had + want);
            if (auto r = read_at(fd_, buffer_.data() + had, want, pos_); !r) return std::unexpected(r.error());
            pos_ += want;
            left_ -= want;
        }
        const unsigned char* p = bytes_of(buffer_) + used_;
        used_ += n;
        return p;
    }

    // Whether every byte of the directory has been taken.
    bool at_end() const { return left_ == 0 && used_ == buffer_.size(); }

private:
    static constexpr std::size_t chunk = 8192;
    int fd_;
    std::uint64_t pos_;
    std::uint64_t left_;
    std::string buffer_;
    std::size_t used_ = 0;
};

std::expected<Entry, std::string> read_record(DirectoryStream& in, std::uint64_t cd_offset) {
    auto head = in.take(central_record_size);
    if (!head) return std::unexpected(head.error());
    const unsigned char* h = *head;
    if (get32(h) != sig_central_record) return std::unexpected("bad central directory record");
    Entry e;
    e.version_made_by = get16(h + 4);
    e.flags = get16(h + 8);
    e.method = get16(h + 10);
    e.dos_time = get16(h + 12);
    e.dos_date = get16(h + 14);
    e.crc32 = get32(h + 16);
    e.compressed_size = get32(h + 20);
    e.uncompressed_size = get32(h + 24);
    std::size_t name_len = get16(h + 28);
    std::size_t extra_len = get16(h + 30);
    std::size_t comment_len = get16(h + 32);
    std::uint16_t disk = get16(h + 34);
    e.external_attributes = get32(h + 38);
    e.local_header_offset = get32(h + 42);
    auto tail = in.take(name_len + extra_len + comment_len);
    if (!tail) return std::unexpected(tail.error());
    e.name.assign(reinterpret_cast<const char*>(*tail), name_len);
    std::string_view extra(reinterpret_cast<const char*>(*tail) + name_len, extra_len);
    Zip64Wanted wanted{e.uncompressed_size == max32, e.compressed_size == max32, e.local_header_offset == max32};
    if (wanted.any()) {
        auto values = read_zip64_extra(extra, wanted);
        if (!values) return std::unexpected("zip64 sizes missing for " + quoted(e.name));
        if (wanted.uncompressed) e.uncompressed_size = values->uncompressed;
        if (wanted.compressed) e.compressed_size = values->compressed;
        if (wanted.offset) e.local_header_offset = values->offset;
    }
    if (disk != 0 && disk != max16) return std::unexpected("multi-disk archives are not supported");
    if (e.local_header_offset > cd_offset || cd_offset - e.local_header_offset < local_header_size)
        return std::unexpected("local header of " + quoted(e.name) + " lies outside the file");
    if (e.compressed_size > cd_offset - e.local_header_offset)
        return std::unexpected("data of " + quoted(e.name) + " runs past the central directory");
    return e;
}

}  // namespace

std::expected<Directory, std::string> read_directory(int fd, std::uint64_t file_size) {
    auto end = find_end_record(fd, file_size);
    if (!end) return std::unexpected(end.error());
    if (auto z = apply_zip64_end(fd, *end); !z) return std::unexpected(z.error());
    if (end->cd_offset > end->directory_limit || end->cd_size > end->directory_limit - end->cd_offset)
        return std::unexpected("central directory lies outside the file");
    if (end->entry_count > end->cd_size / central_record_size)
        return std::unexpected("entry count larger than the central directory holds");
    Directory dir;
    dir.offset = end->cd_offset;
    dir.size = end->cd_size;
    dir.comment = std::move(end->comment);
    dir.entries.reserve(static_cast<std::size_t>(end->entry_count));
    DirectoryStream in(fd, end->cd_offset, end->cd_size);
    for (std::uint64_t i = 0; i < end->entry_count; ++i) {
        auto entry = read_record(in, end->cd_offset);
        if (!entry) return std::unexpected(entry.error());
        dir.entries.push_back(std::move(*entry));
    }
    // Records beyond the count would be invisible here but kept by an append.
    if (!in.at_end()) return std::unexpected("central directory size disagrees with its entry count");
    return dir;
}

}  // namespace orvane::zip
