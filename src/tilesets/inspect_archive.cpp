#include "tilesets/inspect_folder.hpp"

namespace orvane::tiles3d {

std::expected<Info, std::string> inspect_archive(const std::filesystem::path&, const std::string&) {
    return std::unexpected("Reading tilesets inside archives is not available in this build yet.");
}

}  // namespace orvane::tiles3d
