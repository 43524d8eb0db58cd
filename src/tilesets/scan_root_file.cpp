#include "tilesets/scan_root_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.hpp"
#include "zip/entry_reader.hpp"

namespace orvane::tilesets {

std::expected<TilesetHead, std::string> scan_root_file(const std::filesystem::path& path,
                                                       const RootScanOptions& options) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected("Couldn't read tileset.json: " + std::string(std::strerror(errno)));
    const ByteSource source = [&](char* out, std::size_t capacity) -> std::expected<std::size_t, std::string> {
        for (;;) {
            const ssize_t got = ::read(fd.get(), out, capacity);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
        }
    };
    return scan_tileset(source, options);
}

std::expected<TilesetHead, std::string> scan_root_entry(const zip::Reader& archive, const zip::Entry& entry,
                                                        const RootScanOptions& options) {
    auto reader = zip::EntryReader::open(archive, entry);
    if (!reader) return std::unexpected("Couldn't read tileset.json: " + reader.error());
    const ByteSource source = [&](char* out, std::size_t capacity) { return reader->read(out, capacity); };
    return scan_tileset(source, options);
}

}  // namespace orvane::tilesets
