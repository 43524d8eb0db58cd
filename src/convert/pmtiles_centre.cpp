#include "convert/pmtiles_centre.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/unique_fd.hpp"
#include "engines/child_process.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

namespace {

constexpr std::size_t kHeaderSize = 127;
constexpr std::size_t kMinZoomAt = 100;
constexpr std::size_t kBoundsAt = 102;   // min lon, min lat, max lon, max lat
constexpr std::size_t kCentreAt = 118;   // zoom, then lon and lat
constexpr std::size_t kCentreSize = 9;

std::int32_t little_i32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}

void put_little_i32(char* out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

std::int32_t middle(std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(low) + high) / 2);
}

std::string cannot(const std::filesystem::path& path, int error) {
    return "cannot set the centre of \u201c" + path_text(path) + "\u201d: " + system_error_text(error);
}

}  // namespace

std::optional<PmtilesCentre> read_pmtiles_centre(std::string_view header) {
    if (header.size() < kHeaderSize || header.substr(0, 7) != "PMTiles" || header[7] != 3) {
        return std::nullopt;
    }
    PmtilesCentre f;
    f.min_zoom = static_cast<std::uint8_t>(header[kMinZoomAt]);
    f.min_lon = little_i32(header, kBoundsAt);
    f.min_lat = little_i32(header, kBoundsAt + 4);
    f.max_lon = little_i32(header, kBoundsAt + 8);
    f.max_lat = little_i32(header, kBoundsAt + 12);
    f.centre_zoom = static_cast<std::uint8_t>(header[kCentreAt]);
    f.centre_lon = little_i32(header, kCentreAt + 1);
    f.centre_lat = little_i32(header, kCentreAt + 5);
    return f;
}

std::optional<PmtilesCentre> centre_within_bounds(const PmtilesCentre& f) {
    if (f.min_lon > f.max_lon || f.min_lat > f.max_lat) return std::nullopt;
    const bool inside = f.centre_lon >= f.min_lon && f.centre_lon <= f.max_lon &&
                        f.centre_lat >= f.min_lat && f.centre_lat <= f.max_lat;
    if (inside) return std::nullopt;
    PmtilesCentre moved = f;
    moved.centre_zoom = f.min_zoom;
    moved.centre_lon = middle(f.min_lon, f.max_lon);
    moved.centre_lat = middle(f.min_lat, f.max_lat);
    return moved;
}

std::expected<void, std::string> keep_pmtiles_centre_in_bounds(const std::filesystem::path& path) {
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!file) return std::unexpected(cannot(path, errno));
    std::array<char, kHeaderSize> header{};
    ssize_t got;
    do {
        got = ::pread(file.get(), header.data(), header.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(cannot(path, errno));

    auto fields = read_pmtiles_centre({header.data(), static_cast<std::size_t>(got)});
    if (!fields) return {};
    auto moved = centre_within_bounds(*fields);
    if (!moved) return {};

    std::array<char, kCentreSize> centre{};
    centre[0] = static_cast<char>(moved->centre_zoom);
    put_little_i32(&centre[1], moved->centre_lon);
    put_little_i32(&centre[5], moved->centre_lat);
    ssize_t put;
    do {
        put = ::pwrite(file.get(), centre.data(), centre.size(), kCentreAt);
    } while (put < 0 && errno == EINTR);
    if (put < 0) return std::unexpected(cannot(path, errno));
    if (put != static_cast<ssize_t>(centre.size())) return std::unexpected(cannot(path, EIO));
    return {};
}

}  // namespace orvane
