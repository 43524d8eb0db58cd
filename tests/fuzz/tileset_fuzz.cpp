// The root tileset reader and the placement of its root over any bytes (a
// footprint only where there is a location, west to east at most once around
// the globe, south to north); the same bytes opened as a ZIP archive for the
// root search and entry selection.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "tilesets/read_tileset.hpp"
#include "tilesets/zip_root.hpp"
#include "zip/reader.hpp"

namespace {

void as_archive(const std::uint8_t* data, std::size_t size) {
    orvane::UniqueFd fd(::memfd_create("tileset-fuzz", MFD_CLOEXEC));
    if (!fd) return;
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(fd.get(), data + done, size - done);
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
    auto archive = orvane::zip::Reader::read(std::move(fd));
    if (!archive) return;
    const std::string prefix = orvane::tilesets::find_zip_prefix(*archive).value_or("");
    for (const auto& entry : archive->entries()) {
        auto name = orvane::tilesets::packable(entry, prefix);
        FUZZ_CHECK(!name || name->size() <= entry.name.size());
    }
}

void check_footprint(const orvane::tilesets::TilesetHead& head) {
    if (!head.footprint) return;
    FUZZ_CHECK(head.location);
    const auto& f = *head.footprint;
    for (double edge : {f.west, f.south, f.east, f.north}) FUZZ_CHECK(std::isfinite(edge));
    FUZZ_CHECK(-180 <= f.west && f.west <= 180 && f.west <= f.east && f.east <= f.west + 360);
    FUZZ_CHECK(-90 <= f.south && f.south <= f.north && f.north <= 90);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto head = orvane::tilesets::read_tileset(std::string_view(reinterpret_cast<const char*>(data), size));
    if (head) check_footprint(*head);
    as_archive(data, size);
    return 0;
}
