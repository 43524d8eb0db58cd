#pragma once
// The walk of a tileset folder one file at a time, holding only the
// listings of the folders on the way down: a folder of any number of files
// is counted or packed without a list of them all.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

// The files below `folder` in walk order (see walk in walk.hpp), names with
// `prefix` + "/" in front unless it is "", and what is passed over in
// `left_out` when given. A top-level name in `skipped` is passed over
// without a word.
class FolderWalk {
public:
    FolderWalk(const std::filesystem::path& folder, std::string prefix, std::vector<std::string>* left_out,
               std::string skipped = {});

    // The next file; none at the end. A folder that cannot be listed, or an
    // entry whose type cannot be read, ends the walk with the error.
    std::expected<std::optional<TilesetFile>, std::string> next();

private:
    struct Level {
        std::filesystem::path folder;
        std::string prefix;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::expected<void, std::string> enter(const std::filesystem::path& folder, std::string prefix);
    void leave_out(const std::string& name, bool folder) const;

    std::string root_;  // canonical; "" when it could not be made so
    std::vector<std::string>* left_out_;
    std::string skipped_;
    std::vector<Level> levels_;
    std::optional<std::string> first_error_;
};

// The files of the tileset whose root is `root` as they are packed: the root
// "tileset.json" first (also when it is a link to a file, or is listed in
// another letter case), then the walk without it.
class TilesetWalk {
public:
    explicit TilesetWalk(const std::filesystem::path& root, std::vector<std::string>* left_out = nullptr);
    std::expected<std::optional<TilesetFile>, std::string> next();

private:
    std::optional<TilesetFile> root_file_;
    std::optional<FolderWalk> walk_;
};

}  // namespace orvane::tilesets
