#pragma once
// The input kind a path announces by itself, before anything is read: a
// folder by its name's extension, a file by its lower-cased extension. The
// kinds: "geotiff", "tileset", "tileset-zip", "3tz", "mbtiles", "tpk",
// "tpkx", "las", "laz", "vector", "unknown". Inspection may refine "geotiff"
// to "cog", and a .zip or .json holding vector data to "vector".

#include <optional>
#include <string>

namespace orvane {

// The sentence for a path of no kind handled here.
extern const std::string kUnsupportedType;

std::string kind_of_directory(const std::string& extension);
std::string kind_of_extension(const std::string& extension);

// A conversion of `path` as `kind` refused when the path says otherwise (a
// picture sent as "geotiff"): the sentence, or nothing when the kind fits or
// the path names nothing that can be looked at (its conversion then fails on
// the missing input). "cog" fits a GeoTIFF, and "las" and "laz" fit each
// other: each pair takes one chain.
std::optional<std::string> kind_mismatch(const std::string& path, const std::string& kind);

}  // namespace orvane
