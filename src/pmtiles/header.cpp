#include "pmtiles/header.hpp"

namespace orvane::pmtiles {

namespace {

template <typename T>
void put(std::string& out, std::size_t at, T value) {
    auto bits = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
    for (std::size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

template <typename T>
T get(std::string_view in, std::size_t at) {
    std::uint64_t bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) bits = (bits << 8) | static_cast<unsigned char>(in[at + i]);
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
}

}  // namespace

std::string encode_header(const Header& h) {
    std::string out(kHeaderSize, '\0');
    out.replace(0, 7, "PMTiles");
    out[7] = 3;
    put(out, 8, h.root_offset);
    put(out, 16, h.root_length);
    put(out, 24, h.metadata_offset);
    put(out, 32, h.metadata_length);
    put(out, 40, h.leaves_offset);
    put(out, 48, h.leaves_length);
    put(out, 56, h.data_offset);
    put(out, 64, h.data_length);
    put(out, 72, h.addressed_tiles);
    put(out, 80, h.tile_entries);
    put(out, 88, h.tile_contents);
    put<std::uint8_t>(out, 96, h.clustered ? 1 : 0);
    put(out, 97, h.internal_compression);
    put(out, 98, h.tile_compression);
    put(out, 99, h.tile_type);
    put(out, 100, h.min_zoom);
    put(out, 101, h.max_zoom);
    put(out, 102, h.min_lon);
    put(out, 106, h.min_lat);
    put(out, 110, h.max_lon);
    put(out, 114, h.max_lat);
    put(out, 118, h.centre_zoom);
    put(out, 119, h.centre_lon);
    put(out, 123, h.centre_lat);
    return out;
}

std::optional<Header> decode_header(std::string_view in) {
    if (in.size() < kHeaderSize || in.substr(0, 7) != "PMTiles" || in[7] != 3) return std::nullopt;
    Header h;
    h.root_offset = get<std::uint64_t>(in, 8);
    h.root_length = get<std::uint64_t>(in, 16);
    h.metadata_offset = get<std::uint64_t>(in, 24);
    h.metadata_length = get<std::uint64_t>(in, 32);
    h.leaves_offset = get<std::uint64_t>(in, 40);
    h.leaves_length = get<std::uint64_t>(in, 48);
    h.data_offset = get<std::uint64_t>(in, 56);
    h.data_length = get<std::uint64_t>(in, 64);
    h.addressed_tiles = get<std::uint64_t>(in, 72);
    h.tile_entries = get<std::uint64_t>(in, 80);
    h.tile_contents = get<std::uint64_t>(in, 88);
    h.clustered = get<std::uint8_t>(in, 96) == 1;
    h.internal_compression = get<std::uint8_t>(in, 97);
    h.tile_compression = get<std::uint8_t>(in, 98);
    h.tile_type = get<std::uint8_t>(in, 99);
    h.min_zoom = get<std::uint8_t>(in, 100);
    h.max_zoom = get<std::uint8_t>(in, 101);
    h.min_lon = get<std::int32_t>(in, 102);
    h.min_lat = get<std::int32_t>(in, 106);
    h.max_lon = get<std::int32_t>(in, 110);
    h.max_lat = get<std::int32_t>(in, 114);
    h.centre_zoom = get<std::uint8_t>(in, 118);
    h.centre_lon = get<std::int32_t>(in, 119);
    h.centre_lat = get<std::int32_t>(in, 123);
    return h;
}

}  // namespace orvane::pmtiles
