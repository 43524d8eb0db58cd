// ZIP64 for real: more than 65,535 entries, an archive over 4 GiB, and an
// entry started plain that reaches 4 GiB. Large data is all zeros so that
// it costs little beyond the page cache.

#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"
#include "zip/writer.hpp"
#include "zip_checks.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
// 4294967296, the first value that no longer fits the 32-bit size and offset fields of plain ZIP
// records.
constexpr std::uint64_t four_gib = 1ull << 32;

TEST(ZipZip64, MoreThan65535EntriesWriteAndReadBack) {
    TempDir dir;
    const auto file = dir.path() / "many.zip";
    // Above the 16-bit entry count of the plain end record: cut to 16 bits, 70000 would read as
    // 4464.
    constexpr std::size_t count = 70000;
    {
        auto fd = zip::create_file(file);
        ASSERT_TRUE(fd);
        auto w = zip::Writer::start(std::move(*fd));
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(w.add("t/" + std::to_string(i), std::to_string(i), {.method = zip::method_stored}));
        ASSERT_TRUE(w.finish());
    }
    auto reader = open_reader(file);
    ASSERT_EQ(reader.entries().size(), count);
    const auto* last = reader.find("t/69999");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*reader.read(*last, 100), "69999");
    auto python = run_python(dir.path(),
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "print(len(z.namelist()), z.read('t/69999').decode(), z.testzip())\n",
                             shell_quote(file.string()));
    // Python prints the entry count, the last entry's content, and None from testzip when no entry
    // is bad.
    EXPECT_EQ(python.output, "70000 69999 None\n");
    expect_tools_accept(file);

    // Python's own ZIP64 end records read back too.
    const auto theirs = dir.path() / "python-many.zip";
    auto made = run_python(dir.path(),
                           "import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    for i in range(70000): z.writestr('t/%d' % i, str(i))\n",
                           shell_quote(theirs.string()));
    ASSERT_EQ(made.status, 0) << made.output;
    auto their_reader = open_reader(theirs);
    ASSERT_EQ(their_reader.entries().size(), count);
    // Index 65536 is the first that needs more than 16 bits; wrapped, it would be 0.
    EXPECT_EQ(*their_reader.read(*their_reader.find("t/65536"), 100), "65536");
}

TEST(ZipZip64, AnArchiveOver4GiBWritesAndReadsBack) {
    TempDir dir;
    const auto file = dir.path() / "big.zip";
    const std::string zeros(1u << 20, '\0');
    // A whole number of 1 MiB blocks, so the loop below writes exactly 4099 of them and ends on
    // this size.
    const std::uint64_t big = four_gib + (3u << 20);
    {
        auto fd = zip::create_file(file);
        ASSERT_TRUE(fd);
        auto w = zip::Writer::start(std::move(*fd));
        ASSERT_TRUE(w.add("first", "first entry"));
        // Stored keeps the zeros at full length, which pushes the next entry's offset past 4 GiB;
        // deflated they would take a few megabytes. The large option has to be given at the start,
        // as the size is not known to the writer yet.
        ASSERT_TRUE(w.begin_entry("zeros.bin", {.method = zip::method_stored, .large = true}));
        for (std::uint64_t done = 0; done < big; done += zeros.size()) ASSERT_TRUE(w.write(zeros));
        ASSERT_TRUE(w.end_entry());
        auto after = w.add("after.json", "{\"past\":\"4 GiB\"}");
        ASSERT_TRUE(after);
        // This entry is small itself; only its offset needs 64 bits.
        EXPECT_GT(*after, four_gib);
        ASSERT_TRUE(w.finish());
    }
    auto reader = open_reader(file);
    ASSERT_EQ(reader.entries().size(), 3u);
    EXPECT_EQ(reader.entries()[1].uncompressed_size, big);
    EXPECT_GT(reader.entries()[2].local_header_offset, four_gib);
    EXPECT_EQ(*reader.read(reader.entries()[2], 100), "{\"past\":\"4 GiB\"}");
    // Asks just for where the data begins, without reading over 4 GiB of content.
    EXPECT_TRUE(reader.data_offset(reader.entries()[1]));
    // The last argument skips testzip, so "bad" is null here whatever the data holds and is not
    // checked.
    auto view = python_view(dir.path(), file, true);
    ASSERT_EQ(view["entries"].size(), 3u);
    EXPECT_EQ(view["entries"][1]["size"], big);
    // The big entry passes only if its local header has 0xFFFFFFFF in a 32-bit size field and the
    // true sizes in a ZIP64 extra field placed first.
    for (const auto& e : view["entries"]) EXPECT_TRUE(e["local_ok"].get<bool>()) << e["name"];
    auto python = run_python(dir.path(),
                             "import sys, zipfile\n"
                             "print(zipfile.ZipFile(sys.argv[1]).read('after.json').decode())\n",
                             shell_quote(file.string()));
    EXPECT_EQ(python.output, "{\"past\":\"4 GiB\"}\n");
    fs::remove(file);
}

TEST(ZipZip64, AnEntryStartedPlainFailsWhenItReaches4GiB) {
    // The data goes to /dev/null: only the sizes matter.
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto w = zip::Writer::start(UniqueFd(fd));
    ASSERT_TRUE(w.begin_entry("plain.bin", {.method = zip::method_stored}));
    const std::string zeros(1u << 20, '\0');
    // A default-constructed expected holds success, which lets the loop start.
    std::expected<void, std::string> written;
    std::uint64_t done = 0;
    // The first 4095 blocks must succeed and the 4096th, which brings the total to 4 GiB, must
    // fail. The failed block is still added to done, so done ends at exactly four_gib. If no write
    // failed, the bound would end the loop one block later and the assertion below would catch it.
    while (written && done <= four_gib) {
        written = w.write(zeros);
        done += zeros.size();
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(done, four_gib);
    EXPECT_EQ(written.error(), "\u201Cplain.bin\u201D reaches 4 GiB but was not started as a large entry");
    auto finished = w.finish();
    ASSERT_FALSE(finished);
    // The failure sticks: finish returns the entry's error instead of completing the archive.
    EXPECT_EQ(finished.error(), written.error());
}

}  // namespace
}  // namespace orvane::testing
