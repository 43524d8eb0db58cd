#include "tilesets/index_record.hpp"
#include "tilesets/open_zip.hpp"
#include "tilesets/write_3tz.hpp"
#include "zip/file.hpp"
#include "zip/writer.hpp"

namespace orvane::tilesets {

namespace {

std::expected<std::vector<IndexRecord>, std::string> read_records(const std::filesystem::path& path) {
    auto archive = open_zip(path);
    if (!archive) return std::unexpected(archive.error());
    std::vector<IndexRecord> records;
    records.reserve(archive->entries().size());
    for (const zip::Entry& entry : archive->entries()) {
        auto header = archive->data_offset(entry);
        if (!header) return std::unexpected(header.error());
        records.push_back(make_record(entry.name, entry.local_header_offset));
    }
    return records;
}

}  // namespace

std::expected<std::uint64_t, std::string> append_index(const std::filesystem::path& path) {
    auto records = read_records(path);
    if (!records) return std::unexpected(records.error());
    sort_index(*records);

    auto fd = zip::open_file_read_write(path);
    if (!fd) return std::unexpected(fd.error());
    auto writer = zip::Writer::append(std::move(*fd));
    if (!writer) return std::unexpected(writer.error());
    zip::EntryOptions stored;
    stored.method = zip::method_stored;
    auto added = writer->add(kIndexName, index_bytes(*records), stored);
    if (!added) return std::unexpected(added.error());
    auto finished = writer->finish();
    if (!finished) return std::unexpected(finished.error());
    return records->size();
}

}  // namespace orvane::tilesets
