#include "zip/entry_reader.hpp"

#include <zlib.h>

#include <algorithm>

#include "zip/deflate.hpp"
#include "zip/file_io.hpp"

namespace orvane::zip {

namespace {

constexpr std::size_t piece_size = 64 * 1024;

std::expected<void, std::string> check_method(const Entry& e) {
    if (e.encrypted()) return std::unexpected("encrypted entry: " + quoted(e.name));
    if (e.method != method_stored && e.method != method_deflated)
        return std::unexpected("unsupported compression method " + std::to_string(e.method) + ": " + quoted(e.name));
    if (e.method == method_stored && e.compressed_size != e.uncompressed_size)
        return std::unexpected("stored entry " + quoted(e.name) + " declares two different sizes");
    return {};
}

}  // namespace

struct EntryReader::State {
    int fd = -1;
    const Entry* entry = nullptr;
    std::uint64_t data = 0;      // file offset of the next compressed byte
    std::uint64_t in_left = 0;   // compressed bytes not read yet
    std::uint64_t produced = 0;  // uncompressed bytes given
    std::uint32_t crc = 0;
    bool done = false;
    bool inflating = false;
    bool ended = false;  // the deflate stream's end was seen
    z_stream z{};
    std::string in;

    ~State() {
        if (inflating) inflateEnd(&z);
    }

    std::expected<std::size_t, std::string> read_stored(char* out, std::size_t capacity);
    std::expected<std::size_t, std::string> read_deflated(char* out, std::size_t capacity);
    std::expected<std::size_t, std::string> finish();
};

EntryReader::EntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

std::expected<EntryReader, std::string> EntryReader::open(const Reader& reader, const Entry& entry) {
    if (auto m = check_method(entry); !m) return std::unexpected(m.error());
    auto data = reader.data_offset(entry);
    if (!data) return std::unexpected(data.error());
    auto state = std::make_unique<State>();
    state->fd = reader.fd();
    state->entry = &entry;
    state->data = *data;
    state->in_left = entry.compressed_size;
    if (entry.method == method_deflated) {
        if (inflateInit2(&state->z, -MAX_WBITS) != Z_OK)
            return std::unexpected("can't start inflating " + quoted(entry.name));
        state->inflating = true;
        state->in.resize(piece_size);
    }
    return EntryReader(std::move(state));
}

std::expected<std::size_t, std::string> EntryReader::read(char* out, std::size_t capacity) {
    State& s = *state_;
    if (s.done || capacity == 0) return 0;
    auto got = s.inflating ? s.read_deflated(out, capacity) : s.read_stored(out, capacity);
    if (!got) return got;
    if (*got > 0) {
        s.crc = crc32(std::string_view(out, *got), s.crc);
        return got;
    }
    return s.finish();
}

std::expected<std::size_t, std::string> EntryReader::State::finish() {
    done = true;
    if (produced != entry->uncompressed_size) return std::unexpected(quoted(entry->name) + " holds less data than declared");
    if (crc != entry->crc32) return std::unexpected("crc-32 mismatch in " + quoted(entry->name));
    return 0;
}

std::expected<std::size_t, std::string> EntryReader::State::read_stored(char* out, std::size_t capacity) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({in_left, capacity, piece_size}));
    if (n == 0) return 0;
    if (auto r = read_at(fd, out, n, data); !r) return std::unexpected(r.error());
    data += n;
    in_left -= n;
    produced += n;
    return n;
}

// Never produces more than one byte past the declared size, so that a false
// size or a bomb stops at once.
std::expected<std::size_t, std::string> EntryReader::State::read_deflated(char* out, std::size_t capacity) {
    const Entry& e = *entry;
    if (ended) return 0;
    for (;;) {
        if (z.avail_in == 0 && in_left > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(in_left, piece_size));
            if (auto r = read_at(fd, in.data(), n, data); !r) return std::unexpected(r.error());
            data += n;
            in_left -= n;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(n);
        }
        const std::uint64_t room = e.uncompressed_size - produced + 1;
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = static_cast<uInt>(std::min<std::uint64_t>({room, capacity, piece_size}));
        const uInt before = z.avail_out;
        const int ret = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = before - z.avail_out;
        produced += got;
        if (produced > e.uncompressed_size) return std::unexpected(quoted(e.name) + " holds more data than declared");
        if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT) return std::unexpected("corrupt deflate data in " + quoted(e.name));
        if (ret == Z_MEM_ERROR) return std::unexpected("out of memory inflating " + quoted(e.name));
        if (ret == Z_STREAM_END) {
            ended = true;
            return got;
        }
        if (got > 0) return got;
        if (ret == Z_BUF_ERROR || (z.avail_in == 0 && in_left == 0))
            return std::unexpected("truncated deflate data in " + quoted(e.name));
    }
}

}  // namespace orvane::zip
