#include "pmtiles/tile_spill.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace orvane::pmtiles {

namespace {

constexpr int kOffsetBits = 48;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
constexpr std::size_t kIoChunk = 4u << 20;
// What is read ahead of each run at the end: 1 MiB, less when there are
// many runs, so that all windows together stay within 16 MiB.
constexpr std::size_t kWindow = 1u << 20;
constexpr std::size_t kWindows = 16u << 20;

std::string system_text(int error) { return std::generic_category().message(error); }

std::uint64_t in_run(std::size_t run, std::uint64_t offset) {
    return (static_cast<std::uint64_t>(run + 1) << kOffsetBits) | offset;
}

std::expected<void, std::string> write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t put = ::write(fd, data, length);
        if (put < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        data += put;
        length -= static_cast<std::size_t>(put);
    }
    return {};
}

std::expected<std::size_t, std::string> read_at(int fd, char* data, std::size_t length, std::uint64_t at) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, data + done, length - done, static_cast<off_t>(at + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

TileSpill::TileSpill(std::filesystem::path folder, std::size_t budget)
    : folder_(std::move(folder)), budget_(std::max<std::size_t>(budget, 1)) {}

std::expected<UniqueFd, std::string> TileSpill::open_run() const {
    UniqueFd fd(::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return std::unexpected("couldn't make a temporary file in the work folder: " + system_text(errno));
    }
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = (folder_ / "tiles.XXXXXX").string();
    fd.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) return std::unexpected("couldn't make a temporary file in the work folder: " + system_text(errno));
    ::unlink(name.c_str());
    return fd;
}

std::expected<void, std::string> TileSpill::keep(std::uint64_t key, StoredContent& c, std::string_view bytes) {
    std::unique_lock lock(mutex_);
    if (!error_.empty()) return std::unexpected(error_);
    // Grown by doubling, but never far past the budget.
    if (buffer_.size() + bytes.size() > buffer_.capacity()) {
        buffer_.reserve(std::max(buffer_.size() + bytes.size(),
                                 std::min(2 * buffer_.capacity() + 4096, budget_ + budget_ / 8)));
    }
    c.location = buffer_.size();
    pending_.push_back({key, &c, buffer_.size(), static_cast<std::uint32_t>(bytes.size())});
    buffer_.append(bytes);
    if (buffer_.size() < budget_) return {};

    written_.wait(lock, [&] { return !writing_; });
    if (!error_.empty()) return std::unexpected(error_);
    if (buffer_.size() < budget_) return {};  // another producer wrote it out meanwhile
    // The buffers written out last time take the next tiles: the large
    // blocks are allocated once, not given back and taken again run after
    // run (which leaves the allocator's arenas fragmented).
    std::swap(buffer_, spare_);
    std::swap(pending_, spare_pending_);
    buffer_.clear();
    pending_.clear();
    const std::size_t index = runs_.size();
    Run& run = runs_.emplace_back();
    writing_ = true;
    lock.unlock();

    auto written = write_run(run, index, spare_, spare_pending_);

    lock.lock();
    writing_ = false;
    if (!written && error_.empty()) error_ = written.error();
    written_.notify_all();
    if (!error_.empty()) return std::unexpected(error_);
    return {};
}

std::expected<void, std::string> TileSpill::write_run(Run& run, std::size_t index, const std::string& bytes,
                                                      std::vector<Pending>& pending) {
    auto fd = open_run();
    if (!fd) return std::unexpected(fd.error());
    run.fd = std::move(*fd);
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.key < b.key; });
    std::string& chunk = chunk_;
    chunk.clear();
    chunk.reserve(kIoChunk);
    std::uint64_t offset = 0;
    for (const Pending& p : pending) {
        if (chunk.size() + p.length > kIoChunk && !chunk.empty()) {
            if (auto w = write_all(run.fd.get(), chunk.data(), chunk.size()); !w) {
                return std::unexpected("couldn't set tiles aside in the work folder: " + w.error());
            }
            chunk.clear();
        }
        chunk.append(bytes, p.at, p.length);
        p.content->location = in_run(index, offset);
        offset += p.length;
    }
    if (auto w = write_all(run.fd.get(), chunk.data(), chunk.size()); !w) {
        return std::unexpected("couldn't set tiles aside in the work folder: " + w.error());
    }
    chunk.clear();
    return {};
}

std::expected<void, std::string> TileSpill::settle() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return !writing_; });
    // No run is written any more: the buffers of the last one go.
    std::string().swap(spare_);
    std::vector<Pending>().swap(spare_pending_);
    std::vector<Pending>().swap(pending_);
    std::string().swap(chunk_);
    if (!error_.empty()) return std::unexpected(error_);
    return {};
}

std::expected<void, std::string> TileSpill::append(const StoredContent& c, std::string& out) {
    const std::uint64_t run_number = c.location >> kOffsetBits;
    const std::uint64_t offset = c.location & kOffsetMask;
    if (run_number == 0) {
        out.append(buffer_, offset, c.length);
        return {};
    }
    Run& run = runs_[run_number - 1];
    const std::size_t start = out.size();
    const std::size_t window = std::max<std::size_t>(64u << 10, std::min(kWindow, kWindows / runs_.size()));
    if (c.length > window) {
        out.resize(start + c.length);
        auto got = read_at(run.fd.get(), out.data() + start, c.length, offset);
        if (!got || *got != c.length) {
            out.resize(start);
            return std::unexpected("couldn't read back tiles set aside in the work folder: " +
                                   (got ? std::string("the file ends early") : got.error()));
        }
        return {};
    }
    if (offset < run.window_start || offset + c.length > run.window_start + run.window.size()) {
        run.window.resize(window);
        auto got = read_at(run.fd.get(), run.window.data(), window, offset);
        if (!got) return std::unexpected("couldn't read back tiles set aside in the work folder: " + got.error());
        run.window.resize(*got);
        run.window_start = offset;
        if (*got < c.length) {
            return std::unexpected("couldn't read back tiles set aside in the work folder: the file ends early");
        }
    }
    out.append(run.window, offset - run.window_start, c.length);
    return {};
}

}  // namespace orvane::pmtiles
