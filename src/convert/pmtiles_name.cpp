#include "convert/pmtiles_name.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/remove_quietly.hpp"
#include "base/sqlite.hpp"
#include "base/system_error.hpp"
#include "base/unique_fd.hpp"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeaderBytes = 127;
// Metadata larger than this is not read back (real archives hold a few KB).
constexpr std::uint64_t kMetadataLimit = 64 << 20;

std::uint64_t u64_at(const std::string& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

void put_u64(std::string& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// gzip (window bits 16 + 15) both ways.
std::optional<std::string> gunzip(const std::string& in) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= kMetadataLimit) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::string gzip(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::expected<void, std::string> read_exactly(int fd, std::string& into, std::uint64_t at) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(n < 0 ? system_error_text(errno) : "unexpected end of file");
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::string> write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(system_error_text(errno));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::string> copy_tail(int from, std::uint64_t at, std::uint64_t length, int to) {
    loff_t in = static_cast<loff_t>(at);
    while (length > 0) {
        const ssize_t n = ::copy_file_range(from, &in, to, nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(n < 0 ? system_error_text(errno) : "unexpected end of file");
        length -= static_cast<std::uint64_t>(n);
    }
    return {};
}

// The metadata JSON with "name" set, or nothing to change.
std::optional<std::string> named_metadata(const std::string& stored, std::uint8_t compression,
                                          const std::string& name) {
    std::optional<std::string> text = compression == 2 ? gunzip(stored) : std::optional(stored);
    if (!text || (compression != 1 && compression != 2)) return std::nullopt;
    nlohmann::ordered_json metadata = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (metadata.is_discarded()) metadata = nlohmann::ordered_json::object();
    if (!metadata.is_object()) return std::nullopt;
    metadata["name"] = name;
    const std::string json = metadata.dump();
    return compression == 2 ? gzip(json) : json;
}

}  // namespace

bool mbtiles_lacks_name(const fs::path& mbtiles) {
    auto db = open_sqlite(mbtiles, SQLITE_OPEN_READONLY, 0);
    if (!db) return false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db->get(), "SELECT 1 FROM metadata WHERE name = 'name' AND length(value) > 0", -1,
                           &raw, nullptr) != SQLITE_OK) {
        return false;
    }
    const SqliteStmt statement(raw);
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

std::expected<void, std::string> name_pmtiles_archive(const fs::path& pmtiles, const std::string& name) {
    const std::string shown = pmtiles.string();
    UniqueFd in(::open(pmtiles.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return std::unexpected("can't open " + shown + ": " + system_error_text(errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < kHeaderBytes) return {};
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::string header(kHeaderBytes, '\0');
    if (auto r = read_exactly(in.get(), header, 0); !r) return std::unexpected("reading " + shown + ": " + r.error());
    if (header.compare(0, 7, "PMTiles") != 0 || header[7] != 3) return {};
    const std::uint64_t root = u64_at(header, 8), root_length = u64_at(header, 16);
    const std::uint64_t meta = u64_at(header, 24), meta_length = u64_at(header, 32);
    const std::uint64_t leaves = u64_at(header, 40), leaves_length = u64_at(header, 48);
    const std::uint64_t data = u64_at(header, 56), data_length = u64_at(header, 64);
    const bool laid_out = root == kHeaderBytes && meta == root + root_length && leaves == meta + meta_length &&
                          data == leaves + leaves_length && data + data_length == size &&
                          meta_length <= kMetadataLimit;
    if (!laid_out) return {};

    std::string front(static_cast<std::size_t>(meta), '\0');  // header and root directory
    std::string stored(static_cast<std::size_t>(meta_length), '\0');
    if (auto r = read_exactly(in.get(), front, 0); !r) return std::unexpected("reading " + shown + ": " + r.error());
    if (auto r = read_exactly(in.get(), stored, meta); !r) return std::unexpected("reading " + shown + ": " + r.error());
    const std::optional<std::string> renamed =
        named_metadata(stored, static_cast<std::uint8_t>(header[97]), name);
    if (!renamed) return {};
    const std::uint64_t shift = renamed->size() - meta_length;  // modulo 2^64: a smaller one shifts back
    put_u64(front, 32, renamed->size());
    put_u64(front, 40, leaves + shift);
    put_u64(front, 56, data + shift);

    const fs::path sibling = fs::path(pmtiles.string() + ".named");
    UniqueFd out(::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) return std::unexpected("can't create " + sibling.string() + ": " + system_error_text(errno));
    auto written = write_all(out.get(), front);
    if (written) written = write_all(out.get(), *renamed);
    if (written) written = copy_tail(in.get(), leaves, size - leaves, out.get());
    if (!written || ::rename(sibling.c_str(), pmtiles.c_str()) != 0) {
        const std::string why = written ? system_error_text(errno) : written.error();
        remove_file_quietly(sibling);
        return std::unexpected("writing " + shown + ": " + why);
    }
    return {};
}

}  // namespace orvane
