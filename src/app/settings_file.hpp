#pragma once
// The window's remembered choices (theme, output folder) in a small JSON
// file under the user's configuration folder. A missing or damaged file
// reads as no choices; writes replace the file atomically.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

// $XDG_CONFIG_HOME (else ~/.config) / orvane-tile-converter / settings.json.
std::filesystem::path settings_path();

// The known choices of the file with the right types ("theme": "light" or
// "dark"; "outputDir": a text); anything else, or a file that cannot be
// read or parsed, is left out.
nlohmann::json read_settings(const std::filesystem::path& file);

// Merges `change` (the same keys; null removes one) into the file's choices
// and writes them through a temporary file renamed over it.
std::expected<void, std::string> update_settings(const std::filesystem::path& file, const nlohmann::json& change);

}  // namespace orvane
