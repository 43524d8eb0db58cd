#pragma once
// The centre in a PMTiles header, where a viewer opens the map. pmtiles
// convert takes it from the MBTiles "center" row, and without one it may
// compute a centre outside the archive's own bounds (the other side of the
// globe). Such a centre is replaced by the middle of the bounds at the
// lowest zoom; a centre within the bounds is kept as it is.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The fields of the 127-byte version 3 header that the centre depends on;
// longitudes and latitudes in units of 1e-7 degrees.
struct PmtilesCentre {
    std::uint8_t min_zoom = 0;
    std::int32_t min_lon = 0, min_lat = 0, max_lon = 0, max_lat = 0;
    std::uint8_t centre_zoom = 0;
    std::int32_t centre_lon = 0, centre_lat = 0;
};

// The fields of a header's bytes; nothing when they are no PMTiles version 3
// header.
std::optional<PmtilesCentre> read_pmtiles_centre(std::string_view header);

// The centre to write, when the header's lies outside its bounds; nothing
// when it is inside (edges included) or the bounds are not in order.
std::optional<PmtilesCentre> centre_within_bounds(const PmtilesCentre& fields);

// Rewrites the centre of the PMTiles file at `path` in place when it lies
// outside the bounds; other files and other headers are left as they are.
// Fails with "cannot set the centre of “…”: " and the system's reason.
std::expected<void, std::string> keep_pmtiles_centre_in_bounds(const std::filesystem::path& path);

}  // namespace orvane
