#pragma once
// Reads back an MBTiles file written by an engine: its format metadata and,
// per zoom level, how many tiles it holds and how many of them are WebP.

#include <filesystem>
#include <map>
#include <string>

namespace orvane::engines_test {

struct ZoomTiles {
    int tiles = 0;
    int webp = 0;  // blobs starting with "RIFF", four size bytes, "WEBP"
};

struct MBTilesContent {
    std::string format;  // metadata row "format", empty when absent
    std::map<int, ZoomTiles> zooms;

    int tile_count() const;
    int webp_count() const;
};

// Opens the file read-only; throws with SQLite's text when it cannot.
MBTilesContent probe_mbtiles(const std::filesystem::path& path);

}  // namespace orvane::engines_test
