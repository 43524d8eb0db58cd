#pragma once
// A raster tile of any of the encodings PMTiles holds: its kind told by its
// signature, its size read from its header, and WebP or PNG decoded to RGBA.

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/webp_image.hpp"

namespace orvane::testing {

enum class TileKind { unknown, png, jpeg, webp };

inline TileKind tile_kind(const std::string& b) {
    if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return TileKind::png;
    if (b.size() >= 3 && b.compare(0, 3, "\xff\xd8\xff") == 0) return TileKind::jpeg;
    if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0) {
        return TileKind::webp;
    }
    return TileKind::unknown;
}

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

inline unsigned byte_at(const std::string& b, std::size_t i) { return static_cast<unsigned char>(b.at(i)); }

// Width and height from the image's header: PNG's IHDR, JPEG's start-of-frame
// segment, WebP's bitstream header.
inline PixelSize tile_pixel_size(const std::string& b) {
    switch (tile_kind(b)) {
        case TileKind::png:
            return {static_cast<int>(byte_at(b, 16) << 24 | byte_at(b, 17) << 16 | byte_at(b, 18) << 8 | byte_at(b, 19)),
                    static_cast<int>(byte_at(b, 20) << 24 | byte_at(b, 21) << 16 | byte_at(b, 22) << 8 | byte_at(b, 23))};
        case TileKind::jpeg: {
            std::size_t at = 2;
            while (at + 9 < b.size() && byte_at(b, at) == 0xff) {
                const unsigned marker = byte_at(b, at + 1);
                const std::size_t length = byte_at(b, at + 2) << 8 | byte_at(b, at + 3);
                if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
                    return {static_cast<int>(byte_at(b, at + 7) << 8 | byte_at(b, at + 8)),
                            static_cast<int>(byte_at(b, at + 5) << 8 | byte_at(b, at + 6))};
                }
                at += 2 + length;
            }
            return {};
        }
        case TileKind::webp: {
            PixelSize s;
            if (!WebPGetInfo(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), &s.width, &s.height)) return {};
            return s;
        }
        case TileKind::unknown: break;
    }
    return {};
}

inline RgbaImage decode_png(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        throw std::runtime_error("not a PNG image");
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage img;
    img.width = static_cast<int>(image.width);
    img.height = static_cast<int>(image.height);
    img.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, img.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error("damaged PNG image");
    }
    return img;
}

inline RgbaImage decode_tile(const std::string& bytes) {
    return tile_kind(bytes) == TileKind::png ? decode_png(bytes) : decode_webp(bytes);
}

}  // namespace orvane::testing
