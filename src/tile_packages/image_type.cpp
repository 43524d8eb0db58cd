#include "tile_packages/image_type.hpp"

#include <algorithm>
#include <array>

namespace orvane::tile_packages {

namespace {

template <std::size_t N>
bool starts_with(Bytes data, std::size_t at, const std::array<unsigned char, N>& prefix) {
    return data.size() >= at + N && std::equal(prefix.begin(), prefix.end(), data.begin() + at);
}

constexpr std::array<unsigned char, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<unsigned char, 3> kJpeg{0xFF, 0xD8, 0xFF};
constexpr std::array<unsigned char, 4> kRiff{'R', 'I', 'F', 'F'};
constexpr std::array<unsigned char, 4> kWebp{'W', 'E', 'B', 'P'};

}  // namespace

std::optional<ImageType> image_type(Bytes data) {
    if (starts_with(data, 0, kPng)) return ImageType::png;
    if (starts_with(data, 0, kJpeg)) return ImageType::jpeg;
    if (starts_with(data, 0, kRiff) && starts_with(data, 8, kWebp)) return ImageType::webp;
    return std::nullopt;
}

const char* format_name(ImageType type) {
    switch (type) {
        case ImageType::png: return "png";
        case ImageType::jpeg: return "jpg";
        case ImageType::webp: return "webp";
    }
    return "png";
}

}  // namespace orvane::tile_packages
