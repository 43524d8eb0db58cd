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

#include "engines/child_process.hpp"
#include "engines/unique_fd.hpp"
#include "zip/deflate.hpp"
#include "zip/entry_options.hpp"
#include "zip/file_io.hpp"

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

// Reads `fd` into `out` until its end or until `limit` is passed; the errno on failure.
std::expected<void, int> read_up_to(int fd, std::string& out, std::uint64_t limit) {
    for (;;) {
        std::size_t had = out.size();
        out.resize(had + piece_size);
        ssize_t n = ::read(fd, out.data() + had, piece_size);
        if (n < 0) {
            out.resize(had);
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        out.resize(had + static_cast<std::size_t>(n));
        if (n == 0 || out.size() > limit) return {};
    }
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
    std::string data;             // a file's content
    std::string compressed;
    bool compressed_is_data = false;
    CompressedEntry entry;
    std::optional<PackError> error;

    std::string_view content() const {
        if (const auto* bytes = std::get_if<std::string>(&item.source)) return *bytes;
        return data;
    }
};

void prepare(Job& job) {
    const PackItem& item = job.item;
    if (const auto* path = std::get_if<std::filesystem::path>(&item.source)) {
        auto fd = open_source(*path);
        if (!fd) {
            job.error = failure(PackError::Kind::open_source, system_error_text(fd.error()), item);
            return;
        }
        if (auto r = read_up_to(fd->get(), job.data, whole_deflate_limit); !r) {
            job.error = failure(PackError::Kind::read_source, system_error_text(r.error()), item);
            return;
        }
        if (job.data.size() > whole_deflate_limit) {
            job.data = {};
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
    auto compressed = deflate_whole(content, item.options.level);
    if (!compressed) {
        job.error = failure(PackError::Kind::archive, compressed.error(), item);
        return;
    }
    job.compressed = std::move(*compressed);
}

// Streams a file too large to hold whole into a new entry.
struct Placed {
    std::uint64_t offset = 0;  // of the local header
    std::uint64_t bytes = 0;   // of data
};

std::expected<Placed, PackError> stream_file(Writer& writer, const PackItem& item,
                                             const std::filesystem::path& path) {
    auto offset = writer.begin_entry(item.name, item.options);
    if (!offset) return std::unexpected(failure(PackError::Kind::archive, offset.error(), item));
    auto fd = open_source(path);
    if (!fd) return std::unexpected(failure(PackError::Kind::open_source, system_error_text(fd.error()), item));
    std::string buffer(piece_size, '\0');
    std::uint64_t bytes = 0;
    for (;;) {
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

std::expected<Placed, PackError> write_job(Writer& writer, Job& job) {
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
        if (const auto* path = std::get_if<std::filesystem::path>(&item.source)) return stream_file(writer, item, *path);
        const auto& bytes = std::get<std::string>(item.source);
        auto offset = writer.add(item.name, bytes, item.options);
        if (!offset) return std::unexpected(failure(PackError::Kind::archive, offset.error(), item));
        return Placed{*offset, bytes.size()};
    }
    auto offset = writer.add_compressed(item.name, job.entry, job.compressed_is_data ? job.content() : job.compressed);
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
        auto placed = write_job(writer, job);
        if (!placed) return std::unexpected(placed.error());
        ++written;
        if (options.on_written) options.on_written(job.item, placed->offset, placed->bytes);
        in_flight -= job.charge;
        window.pop_front();
    }
}

}  // namespace orvane::zip
