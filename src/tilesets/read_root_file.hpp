#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace orvane::tiles3d {

// A root tileset may be an explicit tree of hundreds of megabytes; beyond
// this it is refused rather than read.
inline constexpr std::uint64_t kRootFileCap = std::uint64_t{1} << 30;

// The whole file, read piece by piece up to the cap; the error is the
// system's text (or says the file is larger than the cap).
std::expected<std::string, std::string> read_root_file(const std::filesystem::path& path);

}  // namespace orvane::tiles3d
