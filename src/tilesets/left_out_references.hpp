#pragma once
// Content that the root tileset refers to but that packing leaves out:
// hidden or junk names, links that lead out of the folder. A viewer of the
// .3tz would miss those files, so inspection refuses the tileset, naming
// them.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvane::tilesets {

class LeftOutReferences {
public:
    // Names relative to the tileset's root, folders with "/" after them.
    explicit LeftOutReferences(const std::vector<std::string>& left_out);

    bool empty() const { return left_out_.empty(); }

    // A content URI of the root tileset: relative to the root, percent
    // escapes decoded, "." and ".." resolved; absolute addresses, data URIs
    // and implicit-tiling templates are not files of the folder.
    void check(std::string_view uri);

    // The sentence naming what is referred to but left out, if anything.
    std::optional<std::string> refusal() const;

private:
    std::optional<std::string> left_out_match(const std::string& path) const;

    std::unordered_set<std::string> left_out_;
    std::set<std::string> found_;
};

}  // namespace orvane::tilesets
