#include "base/path_text.hpp"

#include "base/utf8.hpp"

namespace orvane {

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace orvane
