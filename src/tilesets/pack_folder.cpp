#include "tilesets/pack_folder.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

#include "base/utf8.hpp"
#include "tilesets/precompressed.hpp"
#include "tilesets/stored_name.hpp"
#include "tilesets/folder_walk.hpp"
#include "zip/parallel_deflate.hpp"

namespace orvane::tilesets {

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

}  // namespace

std::expected<void, std::string> pack_folder(zip::Writer& writer, const std::filesystem::path& root,
                                             const FileIdentities& outputs, PackMeter& meter,
                                             const std::function<bool()>& cancelled,
                                             std::vector<IndexRecord>& records) {
    // Walked as they are packed: no list of the files is kept.
    TilesetWalk files(root);
    std::optional<std::string> walk_error;
    ListedSizes sizes;
    auto next = [&]() -> std::optional<zip::PackItem> {
        for (;;) {
            auto walked = files.next();
            if (!walked) {
                walk_error = walked.error();
                return std::nullopt;
            }
            if (!*walked) return std::nullopt;
            const TilesetFile& file = **walked;
            if (is_output(file.path, outputs)) continue;
            sizes.push(file.size);
            return zip::PackItem{stored_name(file.name), file.path, entry_options(file)};
        }
    };
    zip::PackOptions options;
    options.cancelled = cancelled;
    // Told in archive order, whatever order the pool finishes in.
    options.on_written = [&](const zip::PackItem& item, std::uint64_t offset, std::uint64_t) {
        records.push_back(make_record(item.name, offset));
        meter.add(sizes.pop());
    };
    auto written = zip::write_entries(writer, next, options);
    if (!written) return std::unexpected(pack_error_text(written.error()));
    if (walk_error) return std::unexpected(*walk_error);
    return {};
}

}  // namespace orvane::tilesets
