#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "zip/reader.hpp"

namespace orvane::tilesets {

// The archive's directory, or "Couldn't open …" / "Not a readable zip: …".
std::expected<zip::Reader, std::string> open_zip(const std::filesystem::path& path);

}  // namespace orvane::tilesets
