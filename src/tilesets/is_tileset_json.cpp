#include "tilesets/is_tileset_json.hpp"

#include <sys/stat.h>

#include "base/ascii_case.hpp"
#include "base/utf8.hpp"
#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

namespace {

bool is_regular_following_links(const std::filesystem::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool is_tileset_json(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (!is_valid_utf8(name) || !equals_ascii_nocase(name, kRootName)) return false;
    return is_regular_following_links(path);
}

bool holds_root_file(const std::filesystem::path& folder) {
    return is_regular_following_links(folder / kRootName);
}

}  // namespace orvane::tilesets
