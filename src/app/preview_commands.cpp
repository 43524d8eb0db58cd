#include "app/preview_commands.hpp"

#include <filesystem>

#include "app/records.hpp"
#include "preview/footprint.hpp"
#include "preview/render_image.hpp"

namespace orvane {

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                          (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

CommandResult locate_path_command(const AppHandle& app, preview::UserPaths& paths,
                                  const nlohmann::ordered_json& args) {
    auto path = decode_string_arg(args, "locate_path", "path");
    if (!path) return std::unexpected(path.error());
    auto crs = decode_crs_arg(args, "locate_path", "assignCrs");
    if (!crs) return std::unexpected(crs.error());
    auto canonical = paths.allowed(*path);
    if (!canonical) return std::unexpected(canonical.error());
    std::error_code error;
    bool folder = std::filesystem::is_directory(*canonical, error);
    nlohmann::ordered_json answer;
    if (folder) {
        answer["token"] = nullptr;
        answer["sizeBytes"] = 0;
    } else {
        auto token = paths.open(*path);
        if (!token) return std::unexpected(token.error());
        answer["token"] = *token;
        answer["sizeBytes"] = std::filesystem::file_size(*canonical, error);
    }
    auto footprint = preview::locate(app, canonical->string(), *crs);
    if (!footprint) return std::unexpected(footprint.error());
    const nlohmann::ordered_json place = to_json(*footprint);
    for (const auto& [key, value] : place.items()) answer[key] = value;
    return answer;
}

CommandResult render_image_command(const AppHandle& app, preview::UserPaths& paths,
                                   const nlohmann::ordered_json& args) {
    auto path = decode_string_arg(args, "render_image", "path");
    if (!path) return std::unexpected(path.error());
    auto crs = decode_crs_arg(args, "render_image", "assignCrs");
    if (!crs) return std::unexpected(crs.error());
    auto canonical = paths.allowed(*path);
    if (!canonical) return std::unexpected(canonical.error());
    std::error_code error;
    auto size = std::filesystem::file_size(*canonical, error);
    if (error) return std::unexpected("only a file can be read for a preview: \u201c" + *path + "\u201d");
    auto image = preview::render_image(app, canonical->string(), size, *crs);
    if (!image) return std::unexpected(image.error());
    nlohmann::ordered_json answer;
    answer["token"] = image->png.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(paths.keep(std::move(image->png)));
    answer["bounds"] = to_json(preview::Footprint{image->bounds, std::nullopt, std::nullopt})["bounds"];
    return answer;
}

CommandResult read_range_command(const preview::UserPaths& paths, const nlohmann::ordered_json& args) {
    auto token = decode_string_arg(args, "read_range", "token");
    if (!token) return std::unexpected(token.error());
    auto offset = decode_count_arg(args, "read_range", "offset");
    if (!offset) return std::unexpected(offset.error());
    auto length = decode_count_arg(args, "read_range", "length");
    if (!length) return std::unexpected(length.error());
    auto bytes = paths.read_range(*token, *offset, *length);
    if (!bytes) return std::unexpected(bytes.error());
    return nlohmann::ordered_json(base64(*bytes));
}

}  // namespace orvane
