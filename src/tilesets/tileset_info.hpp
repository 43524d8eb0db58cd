#pragma once
// What the tileset modules pass between them: the list of files that belong
// to a tileset folder, where a tileset's root lies, and the description of an
// accepted tileset.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/lon_lat.hpp"

namespace orvane::tilesets {

inline constexpr std::string_view kRootName = "tileset.json";
inline constexpr std::string_view kIndexName = "@3dtilesIndex1@";

// One file of a tileset folder, in walk order.
struct TilesetFile {
    std::string name;             // relative to the root, "/"-separated, UTF-8
    std::filesystem::path path;   // where to open it
    std::uint64_t size = 0;       // at listing time; 0 when unknown
};
using FileList = std::vector<TilesetFile>;

// The folder that holds the root "tileset.json".
struct FolderSource {
    std::filesystem::path root;
};

// A ZIP-based archive and the folder inside it that holds the root tileset.
struct ZipSource {
    std::filesystem::path archive;
    std::string prefix;      // "" or a folder path ending in "/"
};

struct Info {
    std::optional<LonLat> location;  // absent when the root is not placed on the Earth
    std::optional<LonLatBounds> footprint;  // the root's bounding volume, when placed
    std::string version;             // "asset"/"version" when a string, else ""
    std::variant<FolderSource, ZipSource> source;
    std::string kind;  // "tileset", "tileset-zip" or "3tz"
    std::uint64_t file_count = 0;
    std::uint64_t total_bytes = 0;
};

}  // namespace orvane::tilesets
