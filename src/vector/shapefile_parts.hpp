#pragma once
// The files a Shapefile keeps beside its .shp under the same stem (x.shx,
// x.dbf, x.prj, x.cpg, its spatial indexes, the metadata x.shp.xml), which
// GIS users select and give together with it.

#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct ShapefilePart {
    std::string stem;       // the path without the part's extension: the .shp's without ".shp"
    std::string shapefile;  // the name of that .shp, its extension in the case of the part's
    bool only_shapefile;    // false for a .prj, which rasters have beside them too
};

// The Shapefile `path` is a part of, by its extension in either case, or nothing.
std::optional<ShapefilePart> shapefile_part(const std::string& path);

// `paths` without the parts of a .shp among them (same folder and stem, the
// extensions in either case): GDAL reads those from beside the .shp.
std::vector<std::string> without_shapefile_parts(const std::vector<std::string>& paths);

}  // namespace orvane
