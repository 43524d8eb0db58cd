#include "tilesets/pack_folder.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engines/unique_fd.hpp"
#include "engines/utf8.hpp"
#include "tilesets/precompressed.hpp"
#include "tilesets/stored_name.hpp"
#include "tilesets/walk.hpp"
#include "zip/parallel_deflate.hpp"

namespace orvane::tiles3d {

namespace {

constexpr std::uint64_t kLargeEntry = 0xFFFFFFFFu;

bool is_output(const std::filesystem::path& path, const FileIdentity& output) {
    struct stat info{};
    return output.known && ::stat(path.c_str(), &info) == 0 && info.st_dev == output.device &&
           info.st_ino == output.inode;
}

zip::EntryOptions entry_options(const TilesetFile& file) {
    zip::EntryOptions options;
    options.method = precompressed(file.name) ? zip::method_stored : zip::method_deflated;
    options.level = 6;
    options.large = file.size >= kLargeEntry;
    return options;
}

[[maybe_unused]] std::string pack_error_text(const zip::PackError& error) {
    switch (error.kind) {
        case zip::PackError::Kind::cancelled: return "cancelled";
        case zip::PackError::Kind::open_source:
            return "Couldn't read " + utf8_lossy(error.path.string()) + ": " + error.text;
        case zip::PackError::Kind::read_source: return "Couldn't pack " + error.name + ": " + error.text;
        case zip::PackError::Kind::archive: return error.text;
    }
    return error.text;
}

// The listed sizes of the files handed to the pool, taken off in the order
// they are written.
class ListedSizes {
public:
    void push(std::uint64_t size) {
        std::lock_guard lock(mutex_);
        sizes_.push_back(size);
    }
    std::uint64_t pop() {
        std::lock_guard lock(mutex_);
        const std::uint64_t size = sizes_.front();
        sizes_.pop_front();
        return size;
    }

private:
    std::mutex mutex_;
    std::deque<std::uint64_t> sizes_;
};

}  // namespace

std::expected<void, std::string> pack_folder(zip::Writer& writer, const std::filesystem::path& root,
                                             const FileIdentity& output, PackMeter& meter,
                                             const std::function<bool()>& cancelled) {
    auto files = tileset_files(root);
    if (!files) return std::unexpected(files.error());
    std::ranges::stable_partition(*files, [](const TilesetFile& f) { return f.name == kRootName; });
    for (const TilesetFile& file : *files) {
        if (cancelled && cancelled()) return std::unexpected("cancelled");
        if (is_output(file.path, output)) continue;
        const std::string name = stored_name(file.name);
        auto begun = writer.begin_entry(name, entry_options(file));
        if (!begun) return std::unexpected(begun.error());
        UniqueFd fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) {
            return std::unexpected("Couldn't read " + utf8_lossy(file.path.string()) + ": " + std::strerror(errno));
        }
        std::string piece(std::size_t{1} << 20, '\0');
        while (true) {
            const ssize_t got = ::read(fd.get(), piece.data(), piece.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::unexpected("Couldn't pack " + name + ": " + std::strerror(errno));
            if (got == 0) break;
            auto wrote = writer.write(std::string_view(piece.data(), static_cast<std::size_t>(got)));
            if (!wrote) return std::unexpected(wrote.error());
        }
        auto ended = writer.end_entry();
        if (!ended) return std::unexpected(ended.error());
        meter.add(file.size);
    }
    return {};
}

}  // namespace orvane::tiles3d
