#include "inspect/raster_sides.hpp"

#include <filesystem>
#include <optional>

#include "base/final_component.hpp"

namespace orvane {

namespace {

std::string stem_of(const std::string& path) { return std::filesystem::path(path).stem().string(); }

std::string folder_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

bool is_raster(const std::string& path) {
    const std::string extension = lower_extension(path);
    return extension == "tif" || extension == "tiff";
}

// The raster of `side`'s stem among `paths`, one in its folder first.
std::optional<std::string> raster_of(const std::string& side, const std::vector<std::string>& paths) {
    std::optional<std::string> found;
    for (const std::string& path : paths) {
        if (!is_raster(path) || stem_of(path) != stem_of(side)) continue;
        if (folder_of(path) == folder_of(side)) return path;
        if (!found) found = path;
    }
    return found;
}

}  // namespace

RasterSideFiles without_raster_sides(const std::vector<std::string>& paths) {
    RasterSideFiles sorted;
    for (const std::string& path : paths) {
        const std::string extension = lower_extension(path);
        const std::optional<std::string> raster =
            extension == "prj" || extension == "tfw" ? raster_of(path, paths) : std::nullopt;
        if (!raster) {
            sorted.paths.push_back(path);
            continue;
        }
        if (folder_of(*raster) == folder_of(path)) continue;
        if (extension == "prj") sorted.prj.emplace(*raster, path);
        else sorted.apart_world_files[*raster].push_back(path);
    }
    return sorted;
}

}  // namespace orvane
