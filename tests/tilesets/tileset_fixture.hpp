#pragma once
// Small tileset folders made on the spot for the tileset tests.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets::testing {

inline const std::filesystem::path kSamples = std::filesystem::path(ORVANE_SHARED_DATA) / "3dtiles";

inline constexpr std::string_view kMinimalTileset = R"({"asset":{"version":"1.0"},"root":{}})";

// Writes the file, making its folders first.
inline void put(const std::filesystem::path& path, std::string_view bytes = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Files under root, each name "/"-separated; "tileset.json" gets a minimal
// tileset, others their own name as content.
inline void make_tree(const std::filesystem::path& root, std::initializer_list<std::string_view> names) {
    std::filesystem::create_directories(root);
    for (std::string_view name : names) {
        put(root / name, name.ends_with("tileset.json") ? kMinimalTileset : name);
    }
}

inline std::vector<std::string> names_of(const FileList& list) {
    std::vector<std::string> names;
    for (const auto& file : list) names.push_back(file.name);
    return names;
}

}  // namespace orvane::tilesets::testing
