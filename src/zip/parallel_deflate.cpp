#include "zip/parallel_deflate.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/system_error.hpp"
#include "base/unique_fd.hpp"
#include "zip/deflate.hpp"
#include "zip/entry_options.hpp"
#include "zip/file_io.hpp"
#include "zip/page_buffer.hpp"

namespace orvane::zip {
namespace {

constexpr std::size_t piece_size = 1u << 20;

PackError failure(PackError::Kind kind, std::string text, const PackItem& item) {
    const auto* path = std::get_if<std::filesystem::path>(&item.source);
    return PackError{kind, std::move(text), item.name, path ? *path : std::filesystem::path()};
}

std::expected<UniqueFd, int> open_source(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(errno);
    return UniqueFd(fd);
}

// Buffers above this size are taken from the system as pages, below it
// from the heap.
constexpr std::size_t page_buffer_from = 256 * 1024;

// Reads `fd` whole while it holds at most `limit` bytes (one byte more tells
// that it holds more); the errno on failure. The file's size chooses the
// buffer, so that a small file costs no more than itself.
std::expected<void, int> read_file(int fd, std::string& small, PageBuffer& big, std::uint64_t limit) {
    struct stat st {};
    std::uint64_t hint = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    const std::size_t room = static_cast<std::size_t>(limit + 1);
    const bool paged = hint > page_buffer_from;
    if (paged) {
        big = PageBuffer(room);
    } else {
        small.resize(static_cast<std::size_t>(hint + 1));
    }
    std::size_t filled = 0;
    for (;;) {
        char* base = paged ? big.data() : small.data();
        std::size_t capacity = paged ? big.capacity() : small.size();
        if (filled == capacity) {
            if (filled >= room) break;
            small.resize(std::min(room, filled + 64 * 1024));
            continue;
        }
        ssize_t n = ::read(fd, base + filled, capacity - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (paged) {
        big.set_size(filled);
    } else {
        small.resize(filled);
    }
    return {};
}

// One entry on its way: prepared by a worker when its data is small enough
// to be held whole, otherwise streamed by the writing thread.
struct Job {
    PackItem item;
    bool whole = false;
    std::uint64_t charge = 0;  // bytes counted against the window
    bool done = false;
    // Results of a worker.
    bool stream_instead = false;  // the file turned out larger than the limit
    std::string data;             // a file's content, small or in pages
    PageBuffer paged_data;
    std::string compressed;       // the same for the deflated bytes
    PageBuffer paged_compressed;
    bool compressed_is_data = false;
    CompressedEntry entry;
    std::optional<PackError> error;

    std::string_view content() const {
        if (const auto* bytes = std::get_if<std::string>(&item.source)) return *bytes;
        return !paged_data.empty_buffer() ? paged_data.view() : std::string_view(data);
    }
    std::string_view output() const {
        if (compressed_is_data) return content();
        return !paged_compressed.empty_buffer() ? paged_compressed.view() : std::string_view(compressed);
    }
    void drop_data() {
        data = {};
        paged_data = {};
    }
};

std::expected<void, std::string> compress(Job& job) {
    std::string_view content = job.content();
    int level = job.item.options.level;
    if (content.size() <= page_buffer_from) {
        auto compressed = deflate_whole(content, level);
        if (!compressed) return std::unexpected(compressed.error());
        job.compressed = std::move(*compressed);
        return {};
    }
    job.paged_compressed = PageBuffer(deflate_bound(content.size(), level));
    auto n = deflate_into(content, level, job.paged_compressed.data(), job.paged_compressed.capacity());
    if (!n) return std::unexpected(n.error());
    job.paged_compressed.set_size(*n);
    return {};
}

void prepare(Job& job) {
    const PackItem& item = job.item;
    if (const auto* path = std::get_if<std::filesystem::path>(&item.source)) {
        auto fd = open_source(*path);
        if (!fd) {
            job.error = failure(PackError::Kind::open_source, system_error_text(fd.error()), item);
            return;
        }
        if (auto r = read_file(fd->get(), job.data, job.paged_data, whole_deflate_limit); !r) {
            job.error = failure(PackError::Kind::read_source, system_error_text(r.error()), item);
            return;
        }
        if (job.content().size() > whole_deflate_limit) {
            job.drop_data();
            job.stream_instead = true;
            return;
        }
    }
    std::string_view content = job.content();
    job.entry = CompressedEntry{item.options.method, crc32(content), content.size(), item.options.dos_time,
                                item.options.dos_date, item.options.unix_mode, item.options.large};
    if (item.options.method == method_stored) {
        job.compressed_is_data = true;
        return;
    }
    if (auto r = compress(job); !r) {
        job.error = failure(PackError::Kind::archive, r.error(), item);
        return;
    }
    job.drop_data();  // only the compressed bytes are written
}

// Streams a file too large to hold whole into a new entry.
struct Placed {
    std::uint64_t offset = 0;  // of the local header
    std::uint64_t bytes = 0;   // of data
};

std::expected<Placed, PackError> stream_file(Writer& writer, const PackItem& item,
                                             const std::filesystem::path& path,
                                             const std::function<bool()>& cancelled) {
    auto offset = writer.begin_entry(item.name, item.options);
    if (!offset) return std::unexpected(failure(PackError::Kind::archive, offset.error(), item));
    auto fd = open_source(path);
    if (!fd) return std::unexpected(failure(PackError::Kind::open_source, system_error_text(fd.error()), item));
    std::string buffer(piece_size, '\0');
    std::uint64_t bytes = 0;
    for (;;) {
        if (cancelled && cancelled()) return std::unexpected(failure(PackError::Kind::cancelled, "cancelled", item));
        ssize_t n = ::read(fd->get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(failure(PackError::Kind::read_source, system_error_text(errno), item));
        if (n == 0) break;
        bytes += static_cast<std::uint64_t>(n);
        if (auto r = writer.write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !r)
            return std::unexpected(failure(PackError::Kind::archive, r.error(), item));
    }
    if (auto r = writer.end_entry(); !r) return std::unexpected(failure(PackError::Kind::archive, r.error(), item));
    return Placed{*offset, bytes};
}

class Pool {
public:
    Pool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_ready_.notify_all();
        for (auto& t : workers_) t.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void submit(const std::shared_ptr<Job>& job) {
        {
            std::lock_guard lock(mutex_);
            todo_.push_back(job);
        }
        work_ready_.notify_one();
    }

    void wait(const Job& job) {
        std::unique_lock lock(mutex_);
        job_done_.wait(lock, [&] { return job.done; });
    }

private:
    void work() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return stop_ || !todo_.empty(); });
                if (stop_) return;
                job = std::move(todo_.front());
                todo_.pop_front();
            }
            prepare(*job);
            {
                std::lock_guard lock(mutex_);
                job->done = true;
            }
            job_done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable job_done_;
    std::deque<std::shared_ptr<Job>> todo_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// The size a source will have when read, without reading it; files whose
// size cannot be read are left to the worker, which reports the failure.
std::uint64_t expected_size(const PackItem& item) {
    if (const auto* bytes = std::get_if<std::string>(&item.source)) return bytes->size();
    struct stat st {};
    const auto& path = std::get<std::filesystem::path>(item.source);
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<Placed, PackError> write_job(Writer& writer, Job& job, const std::function<bool()>& cancelled) {
    const PackItem& item = job.item;
    if (auto r = check_options(item.options); !r)
        return std::unexpected(failure(PackError::Kind::archive, r.error(), item));
    if (job.error) {
        // A refused name is the first fault, as when writing entry by entry.
        if (auto r = writer.check_name(item.name); !r)
            return std::unexpected(failure(PackError::Kind::archive, r.error(), item));
        return std::unexpected(*job.error);
    }
    if (!job.whole || job.stream_instead) {
        if (const auto* path = std::get_if<std::filesystem::path>(&item.source)) return stream_file(writer, item, *path, cancelled);
        const auto& bytes = std::get<std::string>(item.source);
        auto offset = writer.add(item.name, bytes, item.options);
        if (!offset) return std::unexpected(failure(PackError::Kind::archive, offset.error(), item));
        return Placed{*offset, bytes.size()};
    }
    auto offset = writer.add_compressed(item.name, job.entry, job.output());
    if (!offset) return std::unexpected(failure(PackError::Kind::archive, offset.error(), item));
    return Placed{*offset, job.entry.uncompressed_size};
}

}  // namespace

std::expected<std::uint64_t, PackError> write_entries(Writer& writer,
                                                      const std::function<std::optional<PackItem>()>& next,
                                                      const PackOptions& options) {
    unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    std::size_t window_entries = options.window_entries ? options.window_entries : 8 * threads;
    Pool pool(threads);
    std::deque<std::shared_ptr<Job>> window;
    std::uint64_t in_flight = 0;
    std::shared_ptr<Job> held;  // pulled, waiting for room in the window
    bool exhausted = false;
    std::uint64_t written = 0;

    auto fill = [&]() -> std::expected<void, PackError> {
        while (window.size() < window_entries) {
            if (!held) {
                if (exhausted) return {};
                auto item = next();
                if (!item) {
                    exhausted = true;
                    return {};
                }
                held = std::make_shared<Job>();
                held->item = std::move(*item);
                std::uint64_t size = expected_size(held->item);
                // Entries with unusable options fail when their turn comes.
                held->whole = size <= whole_deflate_limit && check_options(held->item.options);
                held->charge = held->whole ? size : 0;
            }
            if (!window.empty() && in_flight + held->charge > options.window_bytes) return {};
            in_flight += held->charge;
            if (held->whole) pool.submit(held);
            window.push_back(std::move(held));
        }
        return {};
    };

    for (;;) {
        if (auto r = fill(); !r) return std::unexpected(r.error());
        if (window.empty()) return written;
        Job& job = *window.front();
        if (options.cancelled && options.cancelled())
            return std::unexpected(failure(PackError::Kind::cancelled, "cancelled", job.item));
        if (job.whole) pool.wait(job);
        auto placed = write_job(writer, job, options.cancelled);
        if (!placed) return std::unexpected(placed.error());
        ++written;
        if (options.on_written) options.on_written(job.item, placed->offset, placed->bytes);
        in_flight -= job.charge;
        window.pop_front();
    }
}

}  // namespace orvane::zip
