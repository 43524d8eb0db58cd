// The reader against damaged and hostile archives: each fault gives a
// sentence, none crashes or reads past what the file holds.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <string>

#include "support/temp_dir.hpp"
#include "zip_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Two entries written by Python: a.txt deflated first, b.bin stored.
std::string base_archive(const fs::path& dir) {
    const auto file = dir / "base.zip";
    auto made = run_python(dir,
                           "import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    z.writestr('a.txt', b'tile content 0123456789 ' * 800, zipfile.ZIP_DEFLATED)\n"
                           "    z.writestr('b.bin', b'stored bytes', zipfile.ZIP_STORED)\n",
                           shell_quote(file.string()));
    if (made.status != 0) throw std::runtime_error(made.output);
    return read_bytes(file);
}

// Offsets of the records of the base archive.
struct Layout {
    std::uint64_t eocd;
    std::uint64_t cd;  // first central record (a.txt)
    std::uint64_t cd2; // second central record (b.bin)
    std::uint64_t local2;
};

Layout layout_of(const std::string& b) {
    Layout l{};
    l.eocd = b.size() - 22;
    l.cd = peek32(b, l.eocd + 16);
    l.cd2 = l.cd + 46 + 5;
    l.local2 = l.cd2 + 46 <= l.eocd ? peek32(b, l.cd2 + 42) : 0;
    return l;
}

// Both headers of a.txt patched at the same field.
void poke_both32(std::string& b, const Layout& l, std::size_t local_at, std::size_t central_at, std::uint32_t v) {
    poke32(b, local_at, v);
    poke32(b, l.cd + central_at, v);
}

std::string read_all_error(const fs::path& file) {
    auto reader = open_reader(file);
    for (const auto& e : reader.entries()) {
        auto r = reader.read(e, 1u << 20);
        if (!r) return r.error();
    }
    return "";
}

TEST(ZipReaderHostile, EachFaultGivesItsSentence) {
    TempDir dir;
    const std::string base = base_archive(dir.path());
    const Layout l = layout_of(base);
    const std::uint32_t usize = peek32(base, 22);
    const std::uint32_t csize = peek32(base, 18);
    const std::uint32_t crc = peek32(base, 14);
    struct Case {
        std::string label;
        std::function<void(std::string&)> patch;
        bool fails_on_open;
        std::string error;
    };
    const std::string a = "\u201Ca.txt\u201D";
    const std::vector<Case> cases = {
        {"central directory past the end", [&](std::string& b) { poke32(b, l.eocd + 16, b.size()); }, true,
         "central directory lies outside the file"},
        {"directory size past the end", [&](std::string& b) { poke32(b, l.eocd + 12, 0x7FFFFFFF); }, true,
         "central directory lies outside the file"},
        {"entry count larger than the directory holds", [&](std::string& b) { poke16(b, l.eocd + 10, 3); }, true,
         "entry count larger than the central directory holds"},
        {"entry count smaller than the directory holds", [&](std::string& b) { poke16(b, l.eocd + 10, 1); }, true,
         "central directory size disagrees with its entry count"},
        {"name length past the end", [&](std::string& b) { poke16(b, l.cd2 + 28, 0xFFFF); }, true,
         "truncated central directory"},
        {"broken central record", [&](std::string& b) { b[l.cd2] = 'X'; }, true, "bad central directory record"},
        {"local header offset inside the directory", [&](std::string& b) { poke32(b, l.cd + 42, l.cd - 10); }, true,
         "local header of " + a + " lies outside the file"},
        {"zip64 size without its extra field", [&](std::string& b) { poke32(b, l.cd + 20, 0xFFFFFFFF); }, true,
         "zip64 sizes missing for " + a},
        {"multi-disk", [&](std::string& b) { poke16(b, l.eocd + 4, 1); }, true, "multi-disk archives are not supported"},
        {"zip64 locator pointing past the end",
         [&](std::string& b) {
             std::string locator(20, '\0');
             poke32(locator, 0, 0x07064b50);
             poke32(locator, 8, 0xFFFFFFF0);
             poke32(locator, 16, 1);
             b.insert(l.eocd, locator);
         },
         true, "zip64 end record outside the file"},
        {"local signature", [&](std::string& b) { b[0] = 'X'; }, false, "bad local header for " + a},
        {"local name differs", [&](std::string& b) { b[30] = 'b'; }, false,
         "local header name differs from the central directory for " + a},
        {"local method differs", [&](std::string& b) { poke16(b, 8, 0); }, false,
         "local header method differs from the central directory for " + a},
        {"local CRC differs", [&](std::string& b) { poke32(b, 14, crc ^ 1); }, false,
         "local header of " + a + " disagrees with the central directory"},
        {"local size differs", [&](std::string& b) { poke32(b, 22, usize + 1); }, false,
         "local header of " + a + " disagrees with the central directory"},
        {"declared size too small", [&](std::string& b) { poke_both32(b, l, 22, 24, usize - 1); }, false,
         a + " holds more data than declared"},
        {"declared size too large", [&](std::string& b) { poke_both32(b, l, 22, 24, usize + 1); }, false,
         a + " holds less data than declared"},
        {"compressed size too small", [&](std::string& b) { poke_both32(b, l, 18, 20, csize / 2); }, false,
         "truncated deflate data in " + a},
        {"corrupt deflate data", [&](std::string& b) { b.replace(35, 8, std::string(8, '\xFF')); }, false,
         "corrupt deflate data in " + a},
        {"CRC of other data", [&](std::string& b) { poke_both32(b, l, 14, 16, crc ^ 1); }, false,
         "crc-32 mismatch in " + a},
        {"encrypted", [&](std::string& b) { poke16(b, l.cd + 8, 1); }, false, "encrypted entry: " + a},
        {"unsupported method",
         [&](std::string& b) {
             poke16(b, 8, 12);
             poke16(b, l.cd + 10, 12);
         },
         false, "unsupported compression method 12: " + a},
        {"stored sizes differ",
         [&](std::string& b) {
             poke32(b, l.local2 + 22, 13);
             poke32(b, l.cd2 + 24, 13);
         },
         false, "stored entry \u201Cb.bin\u201D declares two different sizes"},
        {"data past the directory",
         [&](std::string& b) {
             poke32(b, l.local2 + 18, 100);
             poke32(b, l.cd2 + 20, 100);
         },
         true, "data of \u201Cb.bin\u201D runs past the central directory"},
    };
    const auto file = dir.path() / "hostile.zip";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = base;
        c.patch(bytes);
        write_bytes(file, bytes);
        if (c.fails_on_open) {
            EXPECT_EQ(open_error(file), c.error);
        } else {
            EXPECT_EQ(read_all_error(file), c.error);
        }
    }
}

TEST(ZipReaderHostile, TruncationAtAnyOffsetIsRefused) {
    TempDir dir;
    const std::string base = base_archive(dir.path());
    const auto file = dir.path() / "cut.zip";
    for (std::size_t length = 0; length < base.size(); ++length) {
        write_bytes(file, base.substr(0, length));
        std::string error = open_error(file);
        ASSERT_FALSE(error.empty()) << "cut at " << length;
    }
}

TEST(ZipReaderHostile, DeflateBombWithSmallDeclaredSizeStopsAtTheDeclaredSize) {
    TempDir dir;
    const auto file = dir.path() / "bomb.zip";
    auto made = run_python(dir.path(),
                           "import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                           "    z.writestr('bomb', bytes(64 << 20))\n",
                           shell_quote(file.string()));
    ASSERT_EQ(made.status, 0) << made.output;
    std::string bytes = read_bytes(file);
    ASSERT_LT(bytes.size(), 200000u);
    const Layout l = layout_of(bytes);
    poke_both32(bytes, l, 22, 24, 1000);
    write_bytes(file, bytes);
    auto reader = open_reader(file);
    std::uint64_t seen = 0;
    auto streamed = reader.stream(reader.entries()[0], [&](std::string_view piece) -> std::expected<void, std::string> {
        seen += piece.size();
        return {};
    });
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error(), "\u201Cbomb\u201D holds more data than declared");
    EXPECT_LE(seen, 1000u);
    auto whole = reader.read(reader.entries()[0], 4096);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), "\u201Cbomb\u201D holds more data than declared");
}

// A deflated entry of a few hundred bytes that claims 4 GB (just under the
// ZIP32 limit): reading it must not set aside memory for the claim. The read
// runs in a child whose address space is capped well below the claim, where a
// reservation of the declared size would end the process.
TEST(ZipReaderHostile, AHugeDeclaredSizeReservesNoMoreThanTheDataCanHold) {
    TempDir dir;
    const auto file = dir.path() / "claims.zip";
    std::string bytes = base_archive(dir.path());
    const Layout l = layout_of(bytes);
    poke_both32(bytes, l, 22, 24, 0xFFFFFFF0u);
    write_bytes(file, bytes);
    auto reader = open_reader(file);
    EXPECT_EXIT(
        {
            rlimit cap{};
            getrlimit(RLIMIT_AS, &cap);
            cap.rlim_cur = 1ull << 30;
            setrlimit(RLIMIT_AS, &cap);
            auto whole = reader.read(reader.entries()[0], 1ull << 33);
            std::_Exit(!whole && whole.error() == "\u201Ca.txt\u201D holds less data than declared" ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without an end record: a file that starts as an archive was cut short,
// any other is no archive at all.
TEST(ZipReaderHostile, FilesThatAreNotArchives) {
    TempDir dir;
    struct Case {
        std::string label;
        std::string bytes;
        std::string error;
    };
    const std::string cut_short = "no end of central directory record";
    for (const Case& c : std::vector<Case>{
             {"empty", "", "not a ZIP archive"},
             {"one byte", "x", "not a ZIP archive"},
             {"text", std::string(5000, 'a'), "not a ZIP archive"},
             {"a local header's signature alone", "PK\3\4", cut_short},
             {"a local header and data cut short", "PK\3\4" + std::string(5000, 'a'), cut_short},
             {"a split archive's marker, then nothing", "PK\7\x08" + std::string(30, '\0'), cut_short},
             {"end record whose comment runs past the end",
              std::string("PK\5\6") + std::string(16, '\0') + "d" + std::string(40, '\0'), cut_short}}) {
        SCOPED_TRACE(c.label);
        write_bytes(dir.path() / "f", c.bytes);
        EXPECT_EQ(open_error(dir.path() / "f"), c.error);
    }
    EXPECT_EQ(open_error(dir.path()), "not a regular file");
}

}  // namespace
}  // namespace orvane::testing
