#pragma once
// What a raster's full-resolution pixels weigh, for sizing what is made of
// them: the file's bytes shared between its full-resolution pixels and its
// overviews by pixel count, but never more than the pixels uncompressed (a
// small raster in a file padded with metadata or blank space). For a lossy
// store (JPEG, WebP, JPEG XL) the file's bytes tell nothing of a lossless
// copy: the pixels uncompressed.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace orvane {

// Bytes of one sample of a GDAL data type ("Byte", "Int16", "CFloat32"...);
// 0 for a name not known.
unsigned sample_bytes(std::string_view type);

// None when gdalinfo gives no size, no bands or a band type not known.
std::optional<std::uint64_t> raster_bytes(const nlohmann::json& gdalinfo, std::uint64_t file_size);

}  // namespace orvane
