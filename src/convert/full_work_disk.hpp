#pragma once
// An engine that stops on a full disk does not always say so: ogr2ogr's
// FlatGeobuf writer says nothing, GDAL's MBTiles writer says "Cannot create
// tiles table". A failure while the work folder's disk has next to no room
// left is told as the full disk it is, and told at once: once the work
// folder is removed, the room is back.

#include <expected>
#include <filesystem>
#include <string>

namespace orvane {

// `error` as it is, or with "(no space left on device for <what> in <work>)"
// after it when the disk of `work` is all but full. "cancelled" stays as it is.
std::unexpected<std::string> failure_in_work(const std::string& error, const std::filesystem::path& work,
                                             const std::string& what);

}  // namespace orvane
