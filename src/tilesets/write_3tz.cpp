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

// The entries and the central directory, closing the output afterwards.
std::expected<void, std::string> write_entries(const Info& info, UniqueFd output,
                                               const std::filesystem::path& replaced,
                                               const PackProgress& progress,
                                               const std::function<bool()>& cancelled) {
    const FileIdentities outputs = outputs_of(output.get(), replaced);
    zip::Writer writer = zip::Writer::start(std::move(output));
    PackMeter meter(info.total_bytes, progress);
    std::expected<void, std::string> packed;
    if (const auto* folder = std::get_if<FolderSource>(&info.source)) {
        packed = pack_folder(writer, folder->root, outputs, meter, cancelled);
    } else {
        const auto& archive = std::get<ZipSource>(info.source);
        packed = pack_archive(writer, archive.archive, archive.prefix, meter, cancelled);
    }
    if (!packed) return packed;
    return writer.finish();
}

}  // namespace

std::expected<std::uint64_t, std::string> write_3tz(const Info& info,
                                                    const std::filesystem::path& output_path,
                                                    UniqueFd output, const PackProgress& progress,
                                                    const std::function<bool()>& cancelled) {
    return write_3tz_replacing(info, output_path, std::move(output), {}, progress, cancelled);
}

std::expected<std::uint64_t, std::string> write_3tz_replacing(const Info& info,
                                                              const std::filesystem::path& output_path,
                                                              UniqueFd output,
                                                              const std::filesystem::path& replaced,
                                                              const PackProgress& progress,
                                                              const std::function<bool()>& cancelled) {
    auto written = write_entries(info, std::move(output), replaced, progress, cancelled);
    if (!written) return std::unexpected(written.error());
    if (cancelled && cancelled()) return std::unexpected("cancelled");
    if (progress) progress("Writing index", 0.95);
    return append_index(output_path);
}

}  // namespace orvane::tilesets
