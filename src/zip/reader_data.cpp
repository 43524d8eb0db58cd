// The data side of Reader: the local-header check and reading entries
// stored, deflated or raw.

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "zip/deflate.hpp"
#include "zip/file_io.hpp"
#include "zip/le_bytes.hpp"
#include "zip/reader.hpp"
#include "zip/records.hpp"
#include "zip/zip64_extra.hpp"

namespace orvane::zip {
namespace {

constexpr std::size_t piece_size = 64 * 1024;

std::expected<void, std::string> check_method(const Entry& e) {
    if (e.encrypted()) return std::unexpected("encrypted entry: " + quoted(e.name));
    if (e.method != method_stored && e.method != method_deflated)
        return std::unexpected("unsupported compression method " + std::to_string(e.method) + ": " + quoted(e.name));
    return {};
}

// Compressed bytes [data, data + size) in pieces to `sink`.
std::expected<void, std::string> stream_range(int fd, std::uint64_t data, std::uint64_t size, const DataSink& sink) {
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, piece_size)), '\0');
    while (size > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, piece_size));
        if (auto r = read_at(fd, buffer.data(), n, data); !r) return r;
        if (auto r = sink(std::string_view(buffer.data(), n)); !r) return r;
        data += n;
        size -= n;
    }
    return {};
}

class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& z() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Inflates the entry's data, never producing more than one byte past the
// declared size, so that a false size or a bomb stops at once.
std::expected<void, std::string> inflate_range(int fd, const Entry& e, std::uint64_t data, const DataSink& sink,
                                               std::uint32_t& crc) {
    Inflater inflater;
    if (!inflater.ok()) return std::unexpected("can't start inflating " + quoted(e.name));
    z_stream& z = inflater.z();
    std::string in(piece_size, '\0');
    std::string out(piece_size, '\0');
    std::uint64_t in_left = e.compressed_size;
    std::uint64_t produced = 0;
    for (;;) {
        if (z.avail_in == 0 && in_left > 0) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(in_left, piece_size));
            if (auto r = read_at(fd, in.data(), n, data); !r) return r;
            data += n;
            in_left -= n;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(n);
        }
        std::uint64_t room = e.uncompressed_size - produced + 1;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(room, piece_size));
        uInt before = z.avail_out;
        int ret = inflate(&z, Z_NO_FLUSH);
        std::size_t got = before - z.avail_out;
        produced += got;
        if (produced > e.uncompressed_size) return std::unexpected(quoted(e.name) + " holds more data than declared");
        if (got > 0) {
            std::string_view piece(out.data(), got);
            crc = crc32(piece, crc);
            if (auto r = sink(piece); !r) return r;
        }
        if (ret == Z_STREAM_END) break;
        if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT)
            return std::unexpected("corrupt deflate data in " + quoted(e.name));
        if (ret == Z_MEM_ERROR) return std::unexpected("out of memory inflating " + quoted(e.name));
        if (ret == Z_BUF_ERROR || (got == 0 && z.avail_in == 0 && in_left == 0))
            return std::unexpected("truncated deflate data in " + quoted(e.name));
    }
    if (produced != e.uncompressed_size) return std::unexpected(quoted(e.name) + " holds less data than declared");
    return {};
}

}  // namespace

std::expected<std::uint64_t, std::string> Reader::data_offset(const Entry& e) const {
    if (e.encrypted()) return std::unexpected("encrypted entry: " + quoted(e.name));
    if (e.local_header_offset > cd_offset_ || cd_offset_ - e.local_header_offset < local_header_size)
        return std::unexpected("local header of " + quoted(e.name) + " lies outside the file");
    // One read for the usual header: the fixed part, the name the central
    // record gives and a short extra field; a longer one is read after.
    std::string header(static_cast<std::size_t>(std::min<std::uint64_t>(
                           cd_offset_ - e.local_header_offset, local_header_size + e.name.size() + 64)),
                       '\0');
    auto got = read_some_at(fd_.get(), header.data(), header.size(), e.local_header_offset);
    if (!got) return std::unexpected(got.error());
    if (*got < local_header_size) return std::unexpected("unexpected end of file");
    header.resize(*got);
    const unsigned char* h = bytes_of(header);
    if (get32(h) != sig_local_header) return std::unexpected("bad local header for " + quoted(e.name));
    std::size_t name_len = get16(h + 26);
    std::size_t extra_len = get16(h + 28);
    std::uint64_t data = e.local_header_offset + local_header_size + name_len + extra_len;
    if (data > cd_offset_) return std::unexpected("local header of " + quoted(e.name) + " runs past the central directory");
    std::size_t have = header.size();
    header.resize(local_header_size + name_len + extra_len);
    if (header.size() > have) {
        if (auto r = read_at(fd_.get(), header.data() + have, header.size() - have, e.local_header_offset + have); !r)
            return std::unexpected(r.error());
    }
    h = bytes_of(header);
    std::string_view rest = std::string_view(header).substr(local_header_size);
    if (rest.substr(0, name_len) != e.name)
        return std::unexpected("local header name differs from the central directory for " + quoted(e.name));
    if (get16(h + 8) != e.method)
        return std::unexpected("local header method differs from the central directory for " + quoted(e.name));
    std::uint16_t local_flags = get16(h + 6);
    if ((local_flags & flag_data_descriptor) == 0) {
        std::uint64_t csize = get32(h + 18);
        std::uint64_t usize = get32(h + 22);
        Zip64Wanted wanted{usize == max32, csize == max32, false};
        if (wanted.any()) {
            auto values = read_zip64_extra(rest.substr(name_len), wanted);
            if (!values) return std::unexpected("zip64 sizes missing in the local header of " + quoted(e.name));
            if (wanted.uncompressed) usize = values->uncompressed;
            if (wanted.compressed) csize = values->compressed;
        }
        if (get32(h + 14) != e.crc32 || csize != e.compressed_size || usize != e.uncompressed_size)
            return std::unexpected("local header of " + quoted(e.name) + " disagrees with the central directory");
    }
    if (e.compressed_size > cd_offset_ - data)
        return std::unexpected("data of " + quoted(e.name) + " runs past the central directory");
    return data;
}

std::expected<void, std::string> Reader::stream(const Entry& e, const DataSink& sink) const {
    if (auto m = check_method(e); !m) return m;
    auto data = data_offset(e);
    if (!data) return std::unexpected(data.error());
    std::uint32_t crc = 0;
    if (e.method == method_stored) {
        if (e.compressed_size != e.uncompressed_size)
            return std::unexpected("stored entry " + quoted(e.name) + " declares two different sizes");
        auto r = stream_range(fd_.get(), *data, e.compressed_size, [&](std::string_view piece) {
            crc = crc32(piece, crc);
            return sink(piece);
        });
        if (!r) return r;
    } else if (auto r = inflate_range(fd_.get(), e, *data, sink, crc); !r) {
        return r;
    }
    if (crc != e.crc32) return std::unexpected("crc-32 mismatch in " + quoted(e.name));
    return {};
}

std::expected<std::string, std::string> Reader::read(const Entry& e, std::uint64_t cap) const {
    if (e.uncompressed_size > cap)
        return std::unexpected(quoted(e.name) + " is too large (" + std::to_string(e.uncompressed_size) +
                               " bytes, limit " + std::to_string(cap) + ")");
    // The declared size is only a claim until the data bears it out: the
    // reservation is bounded by what the stored bytes can inflate to at most
    // (deflate expands at most about 1032 times) and by a fixed step; beyond
    // it the text grows as the data arrives.
    constexpr std::uint64_t kDeflateExpansion = 1032, kReserveStep = 64ull << 20;
    const std::uint64_t plausible =
        e.method == method_stored ? e.compressed_size
                                  : std::min(e.compressed_size, UINT64_MAX / kDeflateExpansion) * kDeflateExpansion;
    std::string out;
    out.reserve(static_cast<std::size_t>(std::min({e.uncompressed_size, plausible, kReserveStep})));
    auto r = stream(e, [&](std::string_view piece) -> std::expected<void, std::string> {
        out.append(piece);
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return out;
}

std::expected<void, std::string> Reader::stream_raw(const Entry& e, const DataSink& sink) const {
    auto data = data_offset(e);
    if (!data) return std::unexpected(data.error());
    return stream_range(fd_.get(), *data, e.compressed_size, sink);
}

std::expected<std::string, std::string> Reader::read_stored_range(const Entry& e, std::uint64_t offset,
                                                                  std::uint64_t length) const {
    if (e.encrypted()) return std::unexpected("encrypted entry: " + quoted(e.name));
    if (e.method != method_stored) return std::unexpected(quoted(e.name) + " is not stored uncompressed");
    if (offset > e.compressed_size || length > e.compressed_size - offset)
        return std::unexpected("range past the end of " + quoted(e.name));
    auto data = data_offset(e);
    if (!data) return std::unexpected(data.error());
    std::string out(static_cast<std::size_t>(length), '\0');
    if (auto r = read_at(fd_.get(), out.data(), out.size(), *data + offset); !r) return std::unexpected(r.error());
    return out;
}

}  // namespace orvane::zip
