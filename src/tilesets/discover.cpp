#include "tilesets/discover.hpp"

#include <sys/stat.h>

#include "base/final_component.hpp"
#include "tilesets/discover_folder.hpp"
#include "tilesets/is_tileset_json.hpp"

namespace orvane::tilesets {

namespace {

bool is_directory_following_links(const std::filesystem::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::expected<Info, std::string> discover(const std::filesystem::path& path, const std::function<bool()>& cancelled) {
    // A NUL byte would cut the path short for the system: such a path names no file.
    if (path.native().find('\0') != std::string::npos) return std::unexpected("Not a 3D Tiles tileset.");
    const std::string extension = lower_extension(path.string());
    const bool directory = is_directory_following_links(path);
    if (directory || is_tileset_json(path)) return discover_folder(path, !directory, cancelled);
    if (extension == "zip" || extension == "3tz") {
        return discover_archive(path, extension == "3tz" ? "3tz" : "tileset-zip", cancelled);
    }
    return std::unexpected("Not a 3D Tiles tileset.");
}

}  // namespace orvane::tilesets
