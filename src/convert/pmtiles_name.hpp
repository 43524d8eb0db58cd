#pragma once
// The name a PMTiles archive made from an MBTiles file carries. pmtiles
// convert copies the MBTiles metadata as it is, so an MBTiles without a
// "name" row gives an archive without a name; such an archive is given the
// input's stem, as the archives made from rasters are.

#include <expected>
#include <filesystem>
#include <string>

namespace orvane {

// Whether the MBTiles file has no "name" row with text in it; false when it
// cannot be read as MBTiles (pmtiles says what is wrong with it).
bool mbtiles_lacks_name(const std::filesystem::path& mbtiles);

// Writes `name` into the metadata of the PMTiles v3 archive at `pmtiles`
// (replacing the file through a sibling written beside it), keeping every
// other key. An archive whose sections are not laid out as pmtiles writes
// them (header, root directory, metadata, leaf directories, tile data) is
// left as it is.
std::expected<void, std::string> name_pmtiles_archive(const std::filesystem::path& pmtiles,
                                                      const std::string& name);

}  // namespace orvane
