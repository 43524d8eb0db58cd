#include "vector/shapefile_parts.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "base/ascii_case.hpp"
#include "base/final_component.hpp"

namespace orvane {

namespace {

// Longest first, so that "shp.xml" is taken before any plain ".xml".
constexpr std::array<std::string_view, 16> kParts = {"shp.xml", "shx", "dbf", "cpg", "qpj", "sbn", "sbx", "fbn",
                                                     "fbx",     "ain", "aih", "atx", "ixs", "mxs", "qix", "prj"};

// Whether the final component of `path` ends in "." + `extension` in either
// case and has a name before it.
bool ends_in(std::string_view path, std::string_view extension) {
    const std::string name = file_name(path);
    if (name.size() <= extension.size() + 1) return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - extension.size() - 1);
    return tail[0] == '.' && equals_ascii_nocase(tail.substr(1), extension) &&
           std::string_view(path).ends_with(tail);
}

bool is_upper(std::string_view text) { return ascii_upper(text) == text && ascii_lower(text) != text; }

}  // namespace

std::optional<ShapefilePart> shapefile_part(const std::string& path) {
    for (std::string_view extension : kParts) {
        if (!ends_in(path, extension)) continue;
        const std::string stem = path.substr(0, path.size() - extension.size() - 1);
        const bool upper = is_upper(std::string_view(path).substr(stem.size() + 1));
        return ShapefilePart{stem, file_name(stem) + (upper ? ".SHP" : ".shp"), extension != "prj"};
    }
    return std::nullopt;
}

std::vector<std::string> without_shapefile_parts(const std::vector<std::string>& paths) {
    std::set<std::string> stems;
    for (const std::string& path : paths) {
        if (ends_in(path, "shp")) stems.insert(path.substr(0, path.size() - 4));
    }
    std::vector<std::string> kept;
    std::ranges::copy_if(paths, std::back_inserter(kept), [&](const std::string& path) {
        const auto part = shapefile_part(path);
        return !part || !stems.contains(part->stem);
    });
    return kept;
}

}  // namespace orvane
