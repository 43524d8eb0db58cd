#include "tilesets/open_zip.hpp"

#include "base/utf8.hpp"
#include "zip/file.hpp"

namespace orvane::tilesets {

std::expected<zip::Reader, std::string> open_zip(const std::filesystem::path& path) {
    auto fd = zip::open_file(path);
    if (!fd) return std::unexpected("Couldn't open " + utf8_lossy(path.string()) + ": " + fd.error());
    auto reader = zip::Reader::read(std::move(*fd));
    if (!reader) return std::unexpected("Not a readable zip: " + reader.error());
    return reader;
}

}  // namespace orvane::tilesets
