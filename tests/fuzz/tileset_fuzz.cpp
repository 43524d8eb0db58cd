// The root tileset reader and the placement of its root over any bytes; the
// same bytes opened as a ZIP archive for the root search and entry selection.
#include <sys/mman.h>
#include <unistd.h>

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
    const std::string prefix = orvane::tiles3d::find_zip_prefix(*archive).value_or("");
    for (const auto& entry : archive->entries()) {
        auto name = orvane::tiles3d::packable(entry, prefix);
        FUZZ_CHECK(!name || name->size() <= entry.name.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)orvane::tiles3d::read_tileset(std::string_view(reinterpret_cast<const char*>(data), size));
    as_archive(data, size);
    return 0;
}
