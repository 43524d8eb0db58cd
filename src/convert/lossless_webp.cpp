#include "convert/lossless_webp.hpp"

#include <png.h>
#include <webp/encode.h>

#include <memory>
#include <vector>

namespace orvane {

namespace {

struct PngImage {
    png_image image{};
    ~PngImage() { png_image_free(&image); }
};

struct Picture {
    WebPPicture picture{};
    Picture() { WebPPictureInit(&picture); }
    ~Picture() { WebPPictureFree(&picture); }
};

struct Memory {
    WebPMemoryWriter writer{};
    Memory() { WebPMemoryWriterInit(&writer); }
    ~Memory() { WebPMemoryWriterClear(&writer); }
};

std::expected<std::vector<std::uint8_t>, std::string> decode_rgba(std::string_view png, int& width, int& height) {
    PngImage decoded;
    decoded.image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&decoded.image, png.data(), png.size())) {
        return std::unexpected(std::string(decoded.image.message));
    }
    decoded.image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(decoded.image));
    if (!png_image_finish_read(&decoded.image, nullptr, pixels.data(), 0, nullptr)) {
        return std::unexpected(std::string(decoded.image.message));
    }
    width = static_cast<int>(decoded.image.width);
    height = static_cast<int>(decoded.image.height);
    return pixels;
}

}  // namespace

std::expected<std::string, std::string> png_to_lossless_webp(std::string_view png) {
    int width = 0, height = 0;
    auto pixels = decode_rgba(png, width, height);
    if (!pixels) return std::unexpected("the PNG tile cannot be read: " + pixels.error());

    WebPConfig config;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 1)) {
        return std::unexpected("the WebP library refuses its own settings.");
    }
    config.exact = 1;  // keeps the colour under transparent pixels, as the PNG has it
    Picture picture;
    picture.picture.use_argb = 1;
    picture.picture.width = width;
    picture.picture.height = height;
    if (!WebPPictureImportRGBA(&picture.picture, pixels->data(), width * 4)) {
        return std::unexpected("the WebP library cannot take a " + std::to_string(width) + " x " +
                               std::to_string(height) + " image.");
    }
    Memory memory;
    picture.picture.writer = WebPMemoryWrite;
    picture.picture.custom_ptr = &memory.writer;
    if (!WebPEncode(&config, &picture.picture)) {
        return std::unexpected("the WebP library failed to encode it (error " +
                               std::to_string(static_cast<int>(picture.picture.error_code)) + ").");
    }
    return std::string(reinterpret_cast<const char*>(memory.writer.mem), memory.writer.size);
}

}  // namespace orvane
