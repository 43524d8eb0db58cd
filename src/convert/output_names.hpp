#pragma once
// Every name one conversion uses: the output itself in the output folder, and
// inside the conversion's work folder the staging file the last stage writes
// (renamed over the output only when the conversion succeeded), the
// temporary raster and MBTiles files and the point-cloud work folder.

#include <filesystem>
#include <string>

#include "convert/request.hpp"

namespace orvane {

struct OutputNames {
    std::filesystem::path output;            // outputDir / output name
    std::string output_text;                 // its text, invalid UTF-8 replaced
    std::filesystem::path work;              // the work folder (WorkFolder)
    // Inside the work folder the names are short and fixed, whatever the
    // input's name: a long one would otherwise pass the file system's limit.
    std::filesystem::path staging;           // work / "output" + the output name's extension
    std::filesystem::path temp_raster;       // work / "raster.tif"
    std::filesystem::path temp_mbtiles;      // work / "tiles.mbtiles"
    std::filesystem::path point_cloud_work;  // work / "points"
    std::filesystem::path temp_parts;        // work / "parts": the tile pyramid's parts
    std::string stem;                        // the input's stem ("output" when it has none)
};

// The output file's name for a request (no file system access except the
// "tileset.json" test for folders given by their root file).
std::string output_name(const ConvertRequest& request);

// outputDir joined with the output name; with `keepBoth`, when that exists,
// the first free name with " (2)", " (3)"... before its extension.
std::filesystem::path output_path(const ConvertRequest& request);

// The input's file stem ("output" when it has none or it is not UTF-8): what
// the temporary names and the work folder's name start with.
std::string input_stem(const ConvertRequest& request);

// What is wrong with the name a merge's output is given (empty, a folder's
// name, a path, control characters, not UTF-8), as a sentence; "" when nothing.
std::string merge_name_fault(std::string_view name);

// The names of a request whose work folder is `work`.
OutputNames output_names(const ConvertRequest& request, const std::filesystem::path& work);

}  // namespace orvane
