#include "tilesets/write_3tz.hpp"

#include "tilesets/pack_folder.hpp"

namespace orvane::tilesets {

namespace {

// The open output, and the file it will replace when that exists.
FileIdentities outputs_of(int fd, const std::filesystem::path& replaced) {
    FileIdentities outputs;
    struct stat info{};
    if (::fstat(fd, &info) == 0) outputs.push_back({info.st_dev, info.st_ino});
    if (!replaced.empty() && ::stat(replaced.c_str(), &info) == 0) outputs.push_back({info.st_dev, info.st_ino});
    return outputs;
}

// The entries, the index after them and the central directory, closing the
// output afterwards. The index is made from what the writer was told while
// writing (each entry's stored name and local header offset), so the
// entries' directory is never read back: the archive's bytes are the same as
// those of a finished archive with the index appended in place.
std::expected<std::uint64_t, std::string> write_entries(const Info& info, UniqueFd output,
                                                        const std::filesystem::path& replaced,
                                                        const PackProgress& progress,
                                                        const std::function<bool()>& cancelled) {
    const FileIdentities outputs = outputs_of(output.get(), replaced);
    zip::Writer writer = zip::Writer::start(std::move(output));
    PackMeter meter(info.total_bytes, progress);
    std::vector<IndexRecord> records;
    records.reserve(static_cast<std::size_t>(info.file_count));
    std::expected<void, std::string> packed;
    if (const auto* folder = std::get_if<FolderSource>(&info.source)) {
        packed = pack_folder(writer, folder->root, outputs, meter, cancelled, records);
    } else {
        const auto& archive = std::get<ZipSource>(info.source);
        packed = pack_archive(writer, archive.archive, archive.prefix, meter, cancelled, records);
    }
    if (!packed) return std::unexpected(packed.error());
    if (cancelled && cancelled()) return std::unexpected("cancelled");
    if (progress) progress("Writing index", 0.95);
    sort_index(records);
    zip::EntryOptions stored;
    stored.method = zip::method_stored;
    if (auto added = writer.add(kIndexName, index_bytes(records), stored); !added) {
        return std::unexpected(added.error());
    }
    if (auto finished = writer.finish(); !finished) return std::unexpected(finished.error());
    return records.size();
}

}  // namespace

std::expected<std::uint64_t, std::string> write_3tz(const Info& info,
                                                    const std::filesystem::path& output_path,
                                                    UniqueFd output, const PackProgress& progress,
                                                    const std::function<bool()>& cancelled) {
    return write_3tz_replacing(info, output_path, std::move(output), {}, progress, cancelled);
}

std::expected<std::uint64_t, std::string> write_3tz_replacing(const Info& info,
                                                              const std::filesystem::path& /*output_path*/,
                                                              UniqueFd output,
                                                              const std::filesystem::path& replaced,
                                                              const PackProgress& progress,
                                                              const std::function<bool()>& cancelled) {
    return write_entries(info, std::move(output), replaced, progress, cancelled);
}

}  // namespace orvane::tilesets
