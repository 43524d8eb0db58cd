// The ZIP reader over any bytes: listing, look-up, the local-header check
// and reading every entry with a small cap; then every readable entry is
// copied raw into a new archive, and an entry is appended in place to the
// input, both read back.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "zip/deflate.hpp"
#include "zip/reader.hpp"
#include "zip/writer.hpp"

namespace {

constexpr std::uint64_t cap = 1u << 16;

orvane::UniqueFd memory_file(const std::uint8_t* data, std::size_t size) {
    orvane::UniqueFd fd(::memfd_create("zip-fuzz", MFD_CLOEXEC));
    FUZZ_CHECK(fd);
    FUZZ_CHECK(::write(fd.get(), data, size) == static_cast<ssize_t>(size));
    return fd;
}

orvane::zip::Reader reopen(int fd) {
    auto reader = orvane::zip::Reader::read(orvane::UniqueFd(::dup(fd)));
    FUZZ_CHECK(reader);
    return std::move(*reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::zip;
    orvane::UniqueFd input = memory_file(data, size);
    auto opened = Reader::read(orvane::UniqueFd(::dup(input.get())));
    if (!opened) {
        FUZZ_CHECK(!opened.error().empty());
        return 0;
    }
    const Reader& reader = *opened;
    FUZZ_CHECK(reader.entries().size() <= size / 46 + 1);

    std::vector<bool> readable(reader.entries().size());
    for (std::size_t i = 0; i < reader.entries().size(); ++i) {
        const Entry& e = reader.entries()[i];
        const Entry* found = reader.find(e.name);
        FUZZ_CHECK(found != nullptr && found->name == e.name && found <= &e);
        auto offset = reader.data_offset(e);
        if (offset) FUZZ_CHECK(*offset + e.compressed_size <= reader.central_directory_offset());
        auto bytes = reader.read(e, cap);
        if (bytes) {
            FUZZ_CHECK(bytes->size() == e.uncompressed_size && bytes->size() <= cap);
            FUZZ_CHECK(crc32(*bytes) == e.crc32);
            readable[i] = true;
        } else {
            FUZZ_CHECK(!bytes.error().empty());
        }
        std::uint64_t raw = 0;
        auto streamed = reader.stream_raw(e, [&](std::string_view piece) -> std::expected<void, std::string> {
            raw += piece.size();
            return {};
        });
        FUZZ_CHECK(!streamed || raw == e.compressed_size);
    }

    // Raw copies of the entries that read, under fresh names, then read back.
    orvane::UniqueFd copy_fd(::memfd_create("zip-fuzz-copy", MFD_CLOEXEC));
    FUZZ_CHECK(copy_fd);
    std::vector<const Entry*> copied;
    {
        Writer writer = Writer::start(copy_fd.get());
        for (std::size_t i = 0; i < reader.entries().size(); ++i) {
            if (!readable[i]) continue;
            const Entry& e = reader.entries()[i];
            auto r = writer.copy_raw(reader, e, std::to_string(i));
            FUZZ_CHECK(r);
            copied.push_back(&e);
        }
        FUZZ_CHECK(writer.finish());
    }
    Reader copy = reopen(copy_fd.get());
    FUZZ_CHECK(copy.entries().size() == copied.size());
    for (std::size_t i = 0; i < copied.size(); ++i) {
        const Entry& e = copy.entries()[i];
        FUZZ_CHECK(e.crc32 == copied[i]->crc32 && e.compressed_size == copied[i]->compressed_size &&
                       e.uncompressed_size == copied[i]->uncompressed_size && e.method == copied[i]->method);
        auto bytes = copy.read(e, cap);
        FUZZ_CHECK(bytes && crc32(*bytes) == e.crc32);
    }

    // An entry appended in place to the input keeps the old listing.
    auto appender = Writer::append(input.get());
    FUZZ_CHECK(appender);
    auto added = appender->add("@3dtilesIndex1@", std::string(24, 'x'), {.method = method_stored});
    if (added) {
        FUZZ_CHECK(appender->finish());
        Reader appended = reopen(input.get());
        FUZZ_CHECK(appended.entries().size() == reader.entries().size() + 1);
        for (std::size_t i = 0; i < reader.entries().size(); ++i)
            FUZZ_CHECK(appended.entries()[i].name == reader.entries()[i].name &&
                           appended.entries()[i].local_header_offset == reader.entries()[i].local_header_offset);
        FUZZ_CHECK(appended.read(appended.entries().back(), cap).value_or("") == std::string(24, 'x'));
    } else {
        FUZZ_CHECK(reader.find("@3dtilesIndex1@") != nullptr);
    }
    return 0;
}
