#pragma once
// Every name one conversion uses in its output folder: the output itself,
// the staging file the last stage writes (renamed over the output only when
// the conversion succeeded), and the temporary raster and MBTiles files.

#include <filesystem>
#include <string>

#include "app/records.hpp"

namespace orvane {

struct OutputNames {
    std::filesystem::path output;        // outputDir / output name
    std::string output_text;             // its text, invalid UTF-8 replaced
    std::filesystem::path staging;       // output name with ".__tmp" before its extension
    std::filesystem::path temp_raster;   // stem + ".__tmp.tif"
    std::filesystem::path temp_mbtiles;  // stem + ".__tmp.mbtiles"
    std::filesystem::path temp_parts;    // stem + ".__tmp_parts": a folder for the tile pyramid's parts
    std::string stem;                    // the input's stem ("output" when it has none)
};

// The output file's name for a request (no file system access except the
// "tileset.json" test for folders given by their root file).
std::string output_name(const ConvertRequest& request);

OutputNames output_names(const ConvertRequest& request);

}  // namespace orvane
