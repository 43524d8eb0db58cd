#pragma once
// The files GIS programs keep beside a raster under its stem, given together
// with it: its coordinate system (scan.prj) and its world file (scan.tfw,
// which GDAL reads only from beside the image).

#include <map>
#include <string>
#include <vector>

namespace orvane {

struct RasterSideFiles {
    std::vector<std::string> paths;            // the paths given, without the side files
    std::map<std::string, std::string> prj;    // a raster's path → its .prj from another folder
    std::map<std::string, std::vector<std::string>> apart_world_files;  // a raster's path → its .tfw from another folder
};

// `paths` without each .prj and .tfw (the extension in either case) that has
// a .tif/.tiff of its stem among them, one in its own folder first. Those
// beside their raster go quietly (inspection reads them there).
RasterSideFiles without_raster_sides(const std::vector<std::string>& paths);

}  // namespace orvane
