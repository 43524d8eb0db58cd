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

bool is_output(const std::filesystem::path& path, const FileIdentities& outputs) {
    struct stat info{};
    if (outputs.empty() || ::stat(path.c_str(), &info) != 0) return false;
    return std::ranges::any_of(outputs, [&](const FileIdentity& output) {
        return info.st_dev == output.device && info.st_ino == output.inode;
    });
}

zip::EntryOptions entry_options(const TilesetFile& file) {
    zip::EntryOptions options;
    options.method = precompressed(file.name) ? zip::method_stored : zip::method_deflated;
    options.level = 6;
    options.large = file.size >= kLargeEntry;
    return options;
}

std::string pack_error_text(const zip::PackError& error) {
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

// A small file's bytes, read here at their own size: the pool would hold a
// megabyte for each. None when the file has grown past what is read whole
// (it then goes to the pool by path); the error is the finished message.
std::expected<std::optional<std::string>, std::string> small_file(const TilesetFile& file,
                                                                  const std::string& name) {
    UniqueFd fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected("Couldn't read " + utf8_lossy(file.path.string()) + ": " + std::strerror(errno));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.size));
    char piece[65536];
    while (true) {
        const ssize_t got = ::read(fd.get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected("Couldn't pack " + name + ": " + std::strerror(errno));
        if (got == 0) return bytes;
        if (bytes.size() + static_cast<std::size_t>(got) > zip::whole_deflate_limit) return std::nullopt;
        bytes.append(piece, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::expected<void, std::string> pack_folder(zip::Writer& writer, const std::filesystem::path& root,
                                             const FileIdentities& outputs, PackMeter& meter,
                                             const std::function<bool()>& cancelled) {
    auto files = tileset_files(root);
    if (!files) return std::unexpected(files.error());
    std::ranges::stable_partition(*files, [](const TilesetFile& f) { return f.name == kRootName; });

    ListedSizes sizes;
    std::size_t next_file = 0;
    std::string failure;  // a small file that could not be read ends the items
    auto next = [&]() -> std::optional<zip::PackItem> {
        while (next_file < files->size() && failure.empty()) {
            const TilesetFile& file = (*files)[next_file++];
            if (is_output(file.path, outputs)) continue;
            if (cancelled && cancelled()) return std::nullopt;  // the pool reports it
            zip::PackItem item{stored_name(file.name), file.path, entry_options(file)};
            if (file.size <= zip::whole_deflate_limit) {
                auto bytes = small_file(file, item.name);
                if (!bytes) {
                    failure = bytes.error();
                    return std::nullopt;
                }
                if (*bytes) item.source = std::move(**bytes);
            }
            sizes.push(file.size);
            return item;
        }
        return std::nullopt;
    };
    zip::PackOptions options;
    options.cancelled = cancelled;
    // Told in archive order, whatever order the pool finishes in.
    options.on_written = [&](const zip::PackItem&, std::uint64_t, std::uint64_t) { meter.add(sizes.pop()); };
    auto written = zip::write_entries(writer, next, options);
    if (!written) return std::unexpected(pack_error_text(written.error()));
    if (!failure.empty()) return std::unexpected(failure);
    if (cancelled && cancelled()) return std::unexpected("cancelled");
    return {};
}

}  // namespace orvane::tiles3d
