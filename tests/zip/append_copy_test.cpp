// Appending in place to finished archives, and raw copies between archives.

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"
#include "zip/writer.hpp"
#include "zip_checks.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

std::expected<zip::Writer, std::string> append_to(const fs::path& file) {
    auto fd = zip::open_file_read_write(file);
    if (!fd) return std::unexpected(fd.error());
    return zip::Writer::append(std::move(*fd));
}

void make_python_archive(const fs::path& dir, const fs::path& file, bool descriptors) {
    auto made = run_python(dir,
                           "import io, sys, zipfile\n"
                           "class Unseekable(io.RawIOBase):\n"
                           "    def __init__(self, f): self.f = f\n"
                           "    def writable(self): return True\n"
                           "    def write(self, b): return self.f.write(b)\n"
                           "out = open(sys.argv[1], 'wb')\n"
                           "with zipfile.ZipFile(Unseekable(out) if sys.argv[2] == '1' else out, 'w') as z:\n"
                           "    z.writestr(zipfile.ZipInfo('a.txt', (2020, 5, 17, 10, 30, 4)), b'alpha ' * 3000, zipfile.ZIP_DEFLATED)\n"
                           "    z.writestr('dir/', b'')\n"
                           "    z.writestr('b.bin', bytes(range(256)) * 40, zipfile.ZIP_STORED)\n"
                           "    z.comment = b'old comment'\n"
                           "out.close()\n",
                           shell_quote(file.string()) + (descriptors ? " 1" : " 0"));
    ASSERT_EQ(made.status, 0) << made.output;
}

TEST(ZipAppend, KeepsEveryOldEntryAndListsTheNewOnesLast) {
    TempDir dir;
    for (bool descriptors : {false, true}) {
        SCOPED_TRACE(descriptors ? "source with data descriptors" : "plain source");
        const auto file = dir.path() / "a.zip";
        make_python_archive(dir.path(), file, descriptors);
        const std::string before = read_bytes(file);
        auto old_reader = open_reader(file);
        const auto old_entries = old_reader.entries();
        const auto old_cd = old_reader.central_directory_offset();
        {
            auto w = append_to(file);
            ASSERT_TRUE(w) << w.error();
            EXPECT_EQ(w->entry_count(), 3u);
            EXPECT_EQ(w->offset(), old_cd);
            auto dup = w->add("b.bin", "again");
            ASSERT_FALSE(dup);
            EXPECT_EQ(dup.error(), "duplicate entry name: \u201Cb.bin\u201D");
            auto offset = w->add("@3dtilesIndex1@", std::string(48, 'i'), {.method = zip::method_stored});
            ASSERT_TRUE(offset);
            EXPECT_EQ(*offset, old_cd);
            // Zeros over the old directory's place must really be written there.
            ASSERT_TRUE(w->add("zeros", std::string(3u << 20, '\0'), {.method = zip::method_stored}));
            ASSERT_TRUE(w->finish());
        }
        const std::string after = read_bytes(file);
        EXPECT_EQ(after.substr(0, old_cd), before.substr(0, old_cd));
        auto reader = open_reader(file);
        ASSERT_EQ(reader.entries().size(), 5u);
        for (std::size_t i = 0; i < old_entries.size(); ++i) {
            EXPECT_EQ(reader.entries()[i].name, old_entries[i].name);
            EXPECT_EQ(reader.entries()[i].local_header_offset, old_entries[i].local_header_offset);
            EXPECT_EQ(reader.entries()[i].dos_date, old_entries[i].dos_date);
            EXPECT_EQ(reader.entries()[i].flags, old_entries[i].flags);
            EXPECT_TRUE(reader.read(reader.entries()[i], 1u << 20));
        }
        EXPECT_EQ(reader.entries()[3].name, "@3dtilesIndex1@");
        EXPECT_EQ(*reader.read(reader.entries()[4], 4u << 20), std::string(3u << 20, '\0'));
        EXPECT_EQ(reader.comment(), "");
        auto view = python_view(dir.path(), file);
        EXPECT_TRUE(view["bad"].is_null());
        ASSERT_EQ(view["entries"].size(), 5u);
        expect_tools_accept(file);
    }
}

TEST(ZipAppend, AShorterResultIsTruncatedAndANonArchiveIsRefused) {
    TempDir dir;
    const auto file = dir.path() / "a.zip";
    {
        auto fd = zip::create_file(file);
        auto w = zip::Writer::start(std::move(*fd));
        ASSERT_TRUE(w.add("a", "a"));
        ASSERT_TRUE(w.finish());
    }
    // A long archive comment that the appended archive does not keep.
    std::string bytes = read_bytes(file);
    poke16(bytes, bytes.size() - 2, 5000);
    write_bytes(file, bytes + std::string(5000, 'c'));
    {
        auto w = append_to(file);
        ASSERT_TRUE(w) << w.error();
        ASSERT_TRUE(w->add("b", "b"));
        ASSERT_TRUE(w->finish());
    }
    auto reader = open_reader(file);
    EXPECT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.file_size(), fs::file_size(file));
    EXPECT_LT(fs::file_size(file), 5000u);
    expect_tools_accept(file);

    write_bytes(dir.path() / "not.zip", "plain text");
    auto refused = append_to(dir.path() / "not.zip");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "not a ZIP archive");
    auto missing = append_to(dir.path() / "missing.zip");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(ZipRawCopy, KeepsCompressedBytesAndValuesAndDropsDataDescriptors) {
    TempDir dir;
    const auto source_file = dir.path() / "source.zip";
    make_python_archive(dir.path(), source_file, true);
    auto source = open_reader(source_file);
    const auto target = dir.path() / "copy.zip";
    {
        auto fd = zip::create_file(target);
        auto w = zip::Writer::start(std::move(*fd));
        for (const auto& e : source.entries()) ASSERT_TRUE(w.copy_raw(source, e, "site/" + e.name));
        ASSERT_TRUE(w.finish());
    }
    auto copy = open_reader(target);
    ASSERT_EQ(copy.entries().size(), source.entries().size());
    for (std::size_t i = 0; i < copy.entries().size(); ++i) {
        const auto& a = source.entries()[i];
        const auto& b = copy.entries()[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(b.name, "site/" + a.name);
        EXPECT_EQ(b.method, a.method);
        EXPECT_EQ(b.crc32, a.crc32);
        EXPECT_EQ(b.compressed_size, a.compressed_size);
        EXPECT_EQ(b.uncompressed_size, a.uncompressed_size);
        EXPECT_EQ(b.dos_time, a.dos_time);
        EXPECT_EQ(b.dos_date, a.dos_date);
        EXPECT_TRUE(a.has_data_descriptor() || a.is_directory());
        EXPECT_FALSE(b.has_data_descriptor());
        std::string raw_a, raw_b;
        auto collect = [](std::string& out) {
            return [&out](std::string_view piece) -> std::expected<void, std::string> {
                out += piece;
                return {};
            };
        };
        ASSERT_TRUE(source.stream_raw(a, collect(raw_a)));
        ASSERT_TRUE(copy.stream_raw(b, collect(raw_b)));
        EXPECT_EQ(raw_a, raw_b);
    }
    auto view = python_view(dir.path(), target);
    EXPECT_TRUE(view["bad"].is_null());
    for (const auto& e : view["entries"]) EXPECT_TRUE(e["local_ok"].get<bool>()) << e["name"];
    expect_tools_accept(target);
}

TEST(ZipRawCopy, LargeEntriesAndCheckedOffsetsCopyTheSameBytes) {
    TempDir dir;
    const auto source_file = dir.path() / "source.zip";
    const std::string large = mesh_like(3u << 20, 4);  // copied by the kernel
    {
        auto w = zip::Writer::start(std::move(*zip::create_file(source_file)));
        ASSERT_TRUE(w.add("small.json", "{}"));
        ASSERT_TRUE(w.add("large.bin", large, {.method = zip::method_stored}));
        ASSERT_TRUE(w.add("large.b3dm", large));
        ASSERT_TRUE(w.add("after", "after"));
        ASSERT_TRUE(w.finish());
    }
    auto source = open_reader(source_file);
    const auto target = dir.path() / "copy.zip";
    {
        auto w = zip::Writer::start(std::move(*zip::create_file(target)));
        for (const auto& e : source.entries()) {
            auto data = source.data_offset(e);
            ASSERT_TRUE(data);
            ASSERT_TRUE(w.copy_raw(source, e, *data, "copy/" + e.name));
        }
        ASSERT_TRUE(w.finish());
    }
    auto copy = open_reader(target);
    ASSERT_EQ(copy.entries().size(), 4u);
    EXPECT_EQ(*copy.read(*copy.find("copy/large.bin"), 4u << 20), large);
    EXPECT_EQ(*copy.read(*copy.find("copy/large.b3dm"), 4u << 20), large);
    EXPECT_EQ(*copy.read(*copy.find("copy/after"), 10), "after");
    expect_tools_accept(target);
}

TEST(ZipRawCopy, ASourceThatEndsEarlyFailsTheCopy) {
    TempDir dir;
    const auto source_file = dir.path() / "source.zip";
    make_python_archive(dir.path(), source_file, false);
    auto source = open_reader(source_file);
    // The file shrinks after its directory was read.
    ASSERT_EQ(::truncate(source_file.c_str(), 40), 0);
    auto fd = zip::create_file(dir.path() / "copy.zip");
    auto w = zip::Writer::start(std::move(*fd));
    auto copied = w.copy_raw(source, source.entries()[0]);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "copy of \u201Ca.txt\u201D failed: unexpected end of file");
    EXPECT_FALSE(w.finish());
}

}  // namespace
}  // namespace orvane::testing
