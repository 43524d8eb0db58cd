// The data side of Reader: the local-header check and reading entries
// stored, deflated or raw.

#include <algorithm>
#include <cstring>

#include "zip/entry_reader.hpp"
#include "zip/file_io.hpp"
#include "zip/le_bytes.hpp"
#include "zip/reader.hpp"
#include "zip/records.hpp"
#include "zip/zip64_extra.hpp"

namespace orvane::zip {
namespace {

constexpr std::size_t piece_size = 64 * 1024;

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
    auto entry = EntryReader::open(*this, e);
    if (!entry) return std::unexpected(entry.error());
    std::string piece(piece_size, '\0');
    for (;;) {
        auto got = entry->read(piece.data(), piece.size());
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return {};
        if (auto r = sink(std::string_view(piece.data(), *got)); !r) return r;
    }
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
