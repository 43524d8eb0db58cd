#pragma once
// A write-behind buffer of 1 MiB over a file descriptor, with patches of
// bytes written earlier (in the buffer or already in the file).
//
// On a regular file, a whole buffer of zeros that lies past the file's end
// is not written but left as a hole, which reads back as zeros; the file's
// size is set by the next write or by end_file().

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::zip {

class BufferedOutput {
public:
    static constexpr std::size_t capacity = 1u << 20;

    BufferedOutput(int fd, std::uint64_t start);

    std::uint64_t position() const { return flushed_ + buffer_.size(); }
    std::expected<void, std::string> write(std::string_view bytes);
    // Appends `length` bytes read from `source` at `offset`, read straight
    // into the buffer. `cancelled`, when given, is asked between pieces of
    // 1 MiB; true ends the copy with "cancelled".
    std::expected<void, std::string> write_from(int source, std::uint64_t offset, std::uint64_t length,
                                                const std::function<bool()>* cancelled = nullptr);
    // The same through the kernel (copy_file_range) after flushing, which
    // skips user space, in chunks of 8 MiB with `cancelled` asked between
    // them; falls back to write_from where the kernel cannot.
    std::expected<void, std::string> copy_from(int source, std::uint64_t offset, std::uint64_t length,
                                               const std::function<bool()>* cancelled = nullptr);
    // Overwrites bytes at `at`, which lie before position().
    std::expected<void, std::string> patch(std::uint64_t at, std::string_view bytes);
    std::expected<void, std::string> flush();
    // Flushes and makes the file end exactly at position() (truncating
    // what lay beyond it, extending over a trailing hole).
    std::expected<void, std::string> end_file();

private:
    int fd_;
    std::uint64_t flushed_;  // file offset of the buffer's first byte
    std::string buffer_;
    bool regular_ = false;
    std::uint64_t file_end_ = 0;  // bytes at or past this offset are known to be unwritten

    std::expected<void, std::string> put(const char* data, std::size_t length, std::uint64_t at);
    void start_writeback(std::uint64_t at, std::uint64_t length) const;
};

}  // namespace orvane::zip
