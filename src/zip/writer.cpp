#include "zip/writer.hpp"

#include <unistd.h>

#include <cerrno>

#include "zip/deflate.hpp"
#include "zip/entry_options.hpp"
#include "zip/file_io.hpp"
#include "zip/le_bytes.hpp"
#include "zip/reader.hpp"
#include "zip/records.hpp"
#include "zip/writer_state.hpp"

namespace orvane::zip {

Deflater::Deflater(int level) : chunk_(256 * 1024, '\0') {
    ok_ = deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater() {
    if (ok_) deflateEnd(&z_);
}

Writer::Writer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

Writer Writer::start(int fd) { return Writer(std::make_unique<State>(fd, 0)); }

Writer Writer::start(UniqueFd fd) {
    auto state = std::make_unique<State>(fd.get(), 0);
    state->owned = std::move(fd);
    return Writer(std::move(state));
}

std::expected<Writer, std::string> Writer::append(int fd) {
    int copy = ::dup(fd);
    if (copy < 0) return std::unexpected(with_system_error("can't read the archive", errno));
    auto reader = Reader::read(UniqueFd(copy));
    if (!reader) return std::unexpected(reader.error());
    auto state = std::make_unique<State>(fd, reader->central_directory_offset());
    state->old_directory.resize(static_cast<std::size_t>(reader->central_directory_size()));
    if (auto r = read_at(reader->fd(), state->old_directory.data(), state->old_directory.size(),
                         reader->central_directory_offset());
        !r)
        return std::unexpected(r.error());
    state->old_count = reader->entries().size();
    for (const auto& e : reader->entries()) state->names.insert(e.name);
    return Writer(std::move(state));
}

std::expected<Writer, std::string> Writer::append(UniqueFd fd) {
    auto writer = append(fd.get());
    if (writer) writer->state_->owned = std::move(fd);
    return writer;
}

void Writer::set_cancellation(std::function<bool()> cancelled) { state_->cancelled = std::move(cancelled); }

std::uint64_t Writer::offset() const { return state_->out.position(); }
std::size_t Writer::entry_count() const { return state_->old_count + state_->written_count; }
bool Writer::contains(std::string_view name) const { return state_->names.contains(name); }

namespace {

std::expected<void, std::string> usable(const Writer::State& s) {
    if (s.failure) return std::unexpected(*s.failure);
    if (s.finished) return std::unexpected("the archive is already finished");
    if (s.current) return std::unexpected("entry " + quoted(s.current->name) + " is still open");
    return {};
}

std::expected<void, std::string> name_refusal(const Writer::State& s, std::string_view name) {
    if (name.empty()) return std::unexpected("empty entry name");
    if (name.size() > max16) return std::unexpected("entry name too long: " + quoted(name.substr(0, 80)) + "…");
    if (s.names.contains(name)) return std::unexpected("duplicate entry name: " + quoted(name));
    return {};
}

// Checks a new entry's name and claims it.
std::expected<void, std::string> claim_name(Writer::State& s, std::string_view name) {
    if (auto r = name_refusal(s, name); !r) return r;
    s.names.insert(name);
    return {};
}

std::string too_large(std::string_view name) {
    return quoted(name) + " reaches 4 GiB but was not started as a large entry";
}

}  // namespace

std::expected<void, std::string> Writer::check_name(std::string_view name) const {
    return name_refusal(*state_, name);
}

std::expected<std::uint64_t, std::string> Writer::begin_entry(std::string_view name, const EntryOptions& options) {
    State& s = *state_;
    if (auto r = usable(s); !r) return std::unexpected(r.error());
    if (auto r = check_options(options); !r) return std::unexpected(r.error());
    if (auto r = claim_name(s, name); !r) return std::unexpected(r.error());
    WrittenEntry e;
    e.name = name;
    e.method = options.method;
    e.flags = name_flags(name);
    e.dos_time = options.dos_time;
    e.dos_date = options.dos_date;
    e.unix_mode = options.unix_mode;
    e.large = options.large;
    e.local_header_offset = s.out.position();
    if (auto r = s.out.write(local_header(e)); !r) return s.fail(r.error());
    if (e.method == method_deflated) {
        s.deflater = std::make_unique<Deflater>(options.level);
        if (!s.deflater->ok()) return s.fail("can't start deflating " + quoted(name));
    }
    s.current = std::move(e);
    return s.current->local_header_offset;
}

std::expected<void, std::string> Writer::write(std::string_view bytes) {
    State& s = *state_;
    if (s.failure) return std::unexpected(*s.failure);
    if (!s.current) return std::unexpected("no entry is open");
    WrittenEntry& e = *s.current;
    e.uncompressed_size += bytes.size();
    if (!e.large && e.uncompressed_size >= max32) return s.fail(too_large(e.name));
    e.crc32 = crc32(bytes, e.crc32);
    auto emit = [&](std::string_view piece) -> std::expected<void, std::string> {
        e.compressed_size += piece.size();
        if (!e.large && e.compressed_size >= max32) return std::unexpected(too_large(e.name));
        return s.out.write(piece);
    };
    auto r = s.deflater ? s.deflater->run(bytes, false, emit) : emit(bytes);
    if (!r) return s.fail(r.error());
    return {};
}

std::expected<void, std::string> Writer::end_entry() {
    State& s = *state_;
    if (s.failure) return std::unexpected(*s.failure);
    if (!s.current) return std::unexpected("no entry is open");
    WrittenEntry& e = *s.current;
    if (s.deflater) {
        auto r = s.deflater->run({}, true, [&](std::string_view piece) -> std::expected<void, std::string> {
            e.compressed_size += piece.size();
            if (!e.large && e.compressed_size >= max32) return std::unexpected(too_large(e.name));
            return s.out.write(piece);
        });
        s.deflater.reset();
        if (!r) return s.fail(r.error());
    }
    std::string fields;
    put32(fields, e.crc32);
    if (e.large) {
        if (auto r = s.out.patch(e.local_header_offset + local_crc_at, fields); !r) return s.fail(r.error());
        std::string sizes;
        put64(sizes, e.uncompressed_size);
        put64(sizes, e.compressed_size);
        if (auto r = s.out.patch(e.local_header_offset + local_zip64_sizes_at(e), sizes); !r) return s.fail(r.error());
    } else {
        put32(fields, static_cast<std::uint32_t>(e.compressed_size));
        put32(fields, static_cast<std::uint32_t>(e.uncompressed_size));
        if (auto r = s.out.patch(e.local_header_offset + local_crc_at, fields); !r) return s.fail(r.error());
    }
    s.directory += central_record(e);
    ++s.written_count;
    s.current.reset();
    return {};
}

std::expected<std::uint64_t, std::string> Writer::add(std::string_view name, std::string_view bytes,
                                                      const EntryOptions& options) {
    if (options.method == method_deflated && bytes.size() <= whole_deflate_limit && check_options(options)) {
        if (auto r = usable(*state_); !r) return std::unexpected(r.error());
        auto compressed = deflate_whole(bytes, options.level);
        if (!compressed) return state_->fail(compressed.error());
        CompressedEntry c{method_deflated, crc32(bytes), bytes.size(), options.dos_time, options.dos_date,
                          options.unix_mode, options.large};
        return add_compressed(name, c, *compressed);
    }
    auto offset = begin_entry(name, options);
    if (!offset) return offset;
    if (auto r = write(bytes); !r) return std::unexpected(r.error());
    if (auto r = end_entry(); !r) return std::unexpected(r.error());
    return offset;
}

namespace {

// Starts an entry whose values are all known, writing its final local header.
std::expected<WrittenEntry, std::string> start_known(Writer::State& s, std::string_view name,
                                                     const CompressedEntry& c, std::uint64_t compressed_size,
                                                     std::uint16_t extra_flags) {
    if (auto r = usable(s); !r) return std::unexpected(r.error());
    if (auto r = claim_name(s, name); !r) return std::unexpected(r.error());
    WrittenEntry e;
    e.name = name;
    e.method = c.method;
    e.flags = static_cast<std::uint16_t>(name_flags(name) | extra_flags);
    e.crc32 = c.crc32;
    e.compressed_size = compressed_size;
    e.uncompressed_size = c.uncompressed_size;
    e.dos_time = c.dos_time;
    e.dos_date = c.dos_date;
    e.unix_mode = c.unix_mode;
    e.large = c.large || compressed_size >= max32 || c.uncompressed_size >= max32;
    e.local_header_offset = s.out.position();
    if (auto r = s.out.write(local_header(e)); !r) return s.fail(r.error());
    return e;
}

}  // namespace

std::expected<std::uint64_t, std::string> Writer::add_compressed(std::string_view name, const CompressedEntry& c,
                                                                 std::string_view compressed) {
    State& s = *state_;
    auto e = start_known(s, name, c, compressed.size(), 0);
    if (!e) return std::unexpected(e.error());
    if (auto r = s.out.write(compressed); !r) return s.fail(r.error());
    s.directory += central_record(*e);
    ++s.written_count;
    return e->local_header_offset;
}

std::expected<std::uint64_t, std::string> Writer::copy_raw(const Reader& source, const Entry& entry,
                                                           std::string_view name) {
    if (auto r = usable(*state_); !r) return std::unexpected(r.error());
    if (entry.encrypted()) return std::unexpected("encrypted entry: " + quoted(entry.name));
    // Checks the source's local header before anything is written.
    auto data = source.data_offset(entry);
    if (!data) return std::unexpected(data.error());
    return copy_raw(source, entry, *data, name);
}

namespace {

// Entries from this size on are copied by the kernel; smaller ones through
// the buffer, where a system call per entry would cost more than the copy.
constexpr std::uint64_t kernel_copy_from = 256 * 1024;

}  // namespace

std::expected<std::uint64_t, std::string> Writer::copy_raw(const Reader& source, const Entry& entry,
                                                           std::uint64_t data_offset, std::string_view name) {
    State& s = *state_;
    if (auto r = usable(s); !r) return std::unexpected(r.error());
    if (entry.encrypted()) return std::unexpected("encrypted entry: " + quoted(entry.name));
    if (name.empty()) name = entry.name;
    CompressedEntry c{entry.method, entry.crc32, entry.uncompressed_size, entry.dos_time, entry.dos_date, 0100644,
                      false};
    // Bits that describe the data (deflate options) are kept; the descriptor bit is not.
    std::uint16_t kept = entry.flags & 0x0006;
    auto e = start_known(s, name, c, entry.compressed_size, kept);
    if (!e) return std::unexpected(e.error());
    const std::function<bool()>* cancelled = s.cancelled ? &s.cancelled : nullptr;
    auto copied = entry.compressed_size >= kernel_copy_from
                      ? s.out.copy_from(source.fd(), data_offset, entry.compressed_size, cancelled)
                      : s.out.write_from(source.fd(), data_offset, entry.compressed_size, cancelled);
    if (!copied && copied.error() == "cancelled") return s.fail("cancelled");
    if (!copied) return s.fail("copy of " + quoted(entry.name) + " failed: " + copied.error());
    s.directory += central_record(*e);
    ++s.written_count;
    return e->local_header_offset;
}

namespace {

bool fsync_not_supported(int error) { return error == EINVAL || error == EROFS || error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace

std::expected<void, std::string> Writer::finish() {
    State& s = *state_;
    if (auto r = usable(s); !r) return r;
    std::uint64_t directory_offset = s.out.position();
    if (auto r = s.out.write(s.old_directory); !r) return s.fail(r.error());
    if (auto r = s.out.write(s.directory); !r) return s.fail(r.error());
    std::uint64_t directory_size = s.out.position() - directory_offset;
    if (auto r = s.out.write(end_records(entry_count(), directory_offset, directory_size)); !r) return s.fail(r.error());
    if (auto r = s.out.end_file(); !r) return s.fail(r.error());
    if (::fsync(s.fd) != 0 && !fsync_not_supported(errno))
        return s.fail(with_system_error("syncing the archive to disk failed", errno));
    s.finished = true;
    return {};
}

}  // namespace orvane::zip
