#include "pmtiles/spill_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace orvane::pmtiles {

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::expected<int, std::string> SpillFile::descriptor() {
    std::call_once(opened_, [this] {
        fd_.reset(::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd_) return;
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            // A file system without unnamed files: a named one, unlinked at once.
            std::string name = (folder_ / "tiles.XXXXXX").string();
            fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
            if (fd_) {
                ::unlink(name.c_str());
                return;
            }
        }
        open_error_ = "couldn't make a temporary file in the work folder: " + system_text(errno);
    });
    if (!fd_) return std::unexpected(open_error_);
    return fd_.get();
}

std::expected<std::uint64_t, std::string> SpillFile::write_run(std::span<const iovec> parts, std::uint64_t length) {
    auto fd = descriptor();
    if (!fd) return std::unexpected(fd.error());
    const std::uint64_t start = end_.fetch_add(length);
    std::uint64_t at = start;
    std::vector<iovec> left(parts.begin(), parts.end());
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t put = ::pwritev(*fd, left.data() + first, count, static_cast<off_t>(at));
        if (put < 0) {
            if (errno == EINTR) continue;
            return std::unexpected("couldn't set tiles aside in the work folder: " + system_text(errno));
        }
        if (put == 0) return std::unexpected("couldn't set tiles aside in the work folder: nothing was written");
        at += static_cast<std::uint64_t>(put);
        // Past the parts written whole, into the one written in part.
        for (auto done = static_cast<std::size_t>(put); first < left.size() && done > 0;) {
            iovec& part = left[first];
            const std::size_t step = std::min(done, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + step;
            part.iov_len -= step;
            done -= step;
            if (part.iov_len == 0) ++first;
        }
        while (first < left.size() && left[first].iov_len == 0) ++first;
    }
    return start;
}

std::expected<std::size_t, std::string> SpillFile::read(char* data, std::size_t length, std::uint64_t at) const {
    if (!fd_) return std::size_t{0};
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd_.get(), data + done, length - done, static_cast<off_t>(at + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected("couldn't read back tiles set aside in the work folder: " + system_text(errno));
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t this_thread_lane(std::size_t lanes) {
    static std::atomic<std::size_t> dealt{0};
    thread_local const std::size_t mine = dealt.fetch_add(1, std::memory_order_relaxed);
    return mine % std::max<std::size_t>(lanes, 1);
}

}  // namespace orvane::pmtiles
