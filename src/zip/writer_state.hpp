#pragma once
// What a Writer keeps between calls.

#include <zlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "zip/buffered_output.hpp"
#include "zip/headers.hpp"
#include "zip/name_set.hpp"
#include "zip/writer.hpp"

namespace orvane::zip {

// A raw deflate stream for one entry.
class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return ok_; }
    // Compresses `bytes` (finishing the stream when `finish`), handing the
    // output to `out` in pieces.
    template <class Out>
    std::expected<void, std::string> run(std::string_view bytes, bool finish, Out&& out);

private:
    z_stream z_{};
    bool ok_ = false;
    std::string chunk_;
};

struct Writer::State {
    UniqueFd owned;
    int fd = -1;
    BufferedOutput out;
    std::string old_directory;  // central records of an archive appended to, as they were
    std::uint64_t old_count = 0;
    // Central records of the entries written here, as they will be written:
    // a description of each entry is not kept beyond them.
    std::string directory;
    std::uint64_t written_count = 0;
    NameSet names;
    std::optional<std::string> failure;
    bool finished = false;
    std::function<bool()> cancelled;

    // The entry being streamed.
    std::optional<WrittenEntry> current;
    std::unique_ptr<Deflater> deflater;

    State(int fd_, std::uint64_t start) : fd(fd_), out(fd_, start) {}

    std::unexpected<std::string> fail(std::string text) {
        failure = text;
        return std::unexpected(std::move(text));
    }
};

template <class Out>
std::expected<void, std::string> Deflater::run(std::string_view bytes, bool finish, Out&& out) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z_.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
        z_.next_out = reinterpret_cast<Bytef*>(chunk_.data());
        z_.avail_out = static_cast<uInt>(chunk_.size());
        int ret = deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH);
        if (ret == Z_STREAM_ERROR) return std::unexpected("deflate failed");
        std::size_t got = chunk_.size() - z_.avail_out;
        if (got > 0) {
            if (auto r = out(std::string_view(chunk_.data(), got)); !r) return r;
        }
        if (finish ? ret == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return {};
    }
}

}  // namespace orvane::zip
