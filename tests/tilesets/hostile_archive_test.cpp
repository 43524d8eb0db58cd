// Packing .zip and .3tz sources that are damaged or hostile: each is refused
// with a sentence naming the entry, or packed as a reader would expect.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive_check.hpp"
#include "convert/in_process_stages.hpp"
#include "base/escaped_name.hpp"
#include "support/temp_dir.hpp"
#include "tilesets/discover.hpp"
#include "zip/zip_support.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;
using orvane::testing::peek32;
using orvane::testing::poke16;
using orvane::testing::poke32;
using orvane::testing::read_bytes;
using orvane::testing::run_python;
using orvane::testing::shell_quote;
using orvane::testing::write_bytes;

// Members written by Python's zipfile, in this order; "D:" before a name
// deflates it.
std::string python_zip(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& members) {
    std::string program =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
    for (const auto& [name, data] : members) {
        const bool deflate = name.starts_with("D:");
        program += "    z.writestr(" + std::string("'") + (deflate ? name.substr(2) : name) + "', " + data + ", " +
                   (deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
    }
    const fs::path file = dir / "made.zip";
    auto made = run_python(dir, program, shell_quote(file.string()));
    if (made.status != 0) throw std::runtime_error(made.output);
    return read_bytes(file);
}

// Where a member's local header and central record start.
struct Records {
    std::uint64_t local = 0;
    std::uint64_t central = 0;
};

Records records_of(const std::string& bytes, const std::string& name) {
    std::uint64_t at = peek32(bytes, bytes.size() - 22 + 16);
    while (peek32(bytes, at) == 0x02014b50) {
        const std::uint16_t name_len = static_cast<std::uint8_t>(bytes[at + 28]) | bytes[at + 29] << 8;
        const std::uint16_t extra_len = static_cast<std::uint8_t>(bytes[at + 30]) | bytes[at + 31] << 8;
        const std::uint16_t comment_len = static_cast<std::uint8_t>(bytes[at + 32]) | bytes[at + 33] << 8;
        if (bytes.compare(at + 46, name_len, name) == 0) return {peek32(bytes, at + 42), at};
        at += 46 + name_len + extra_len + comment_len;
    }
    throw std::runtime_error("no member " + name);
}

// The same 32-bit field in a member's local header and central record.
void poke_both(std::string& bytes, const std::string& name, std::size_t local_at, std::size_t central_at,
               std::uint32_t value) {
    const Records r = records_of(bytes, name);
    poke32(bytes, r.local + local_at, value);
    poke32(bytes, r.central + central_at, value);
}

// Every occurrence of `from` replaced by `to` (same length): names made of
// bytes Python's zipfile would not write.
void replace_all(std::string& bytes, const std::string& from, const std::string& to) {
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
    }
}

std::expected<void, std::string> pack(const fs::path& input, const fs::path& output,
                                      const std::function<bool()>& cancelled = [] { return false; }) {
    return pack_tileset_stage(input.string(), output.string(), output, [](const std::string&, double) {},
                              cancelled);
}

const std::string kTileset = R"(b'{"asset":{"version":"1.0"},"root":{}}')";
const std::string kTile = "b'tile content 0123456789 ' * 800";
const std::string kReZip = ". Re-zip the folder (or drop the folder itself).";

// Damage that only reading an entry through shows: a raw copy would carry it
// into the .3tz unseen.
TEST(PackHostileArchive, DamagedEntriesFailNamingThem) {
    TempDir dir;
    const std::string base = python_zip(dir.path(), {{"D:a.b3dm", kTile}, {"b.bin", "b'stored bytes'"},
                                                     {"D:tileset.json", kTileset}});
    const Records a = records_of(base, "a.b3dm");
    const std::uint32_t a_size = peek32(base, a.local + 22);
    const std::uint32_t a_crc = peek32(base, a.local + 14);
    const struct {
        const char* label;
        std::function<void(std::string&)> damage;
        std::string error;  // "" packs
    } cases[] = {
        {"untouched", [](std::string&) {}, ""},
        {"deflate data that does not inflate",
         [&](std::string& b) { b.replace(a.local + 30 + 6, 8, std::string(8, '\xFF')); },
         "This archive is damaged: corrupt deflate data in \u201Ca.b3dm\u201D" + kReZip},
        {"CRC-32 of other data", [&](std::string& b) { poke_both(b, "a.b3dm", 14, 16, a_crc ^ 1); },
         "This archive is damaged: crc-32 mismatch in \u201Ca.b3dm\u201D" + kReZip},
        {"declared size larger than the data",
         [&](std::string& b) { poke_both(b, "a.b3dm", 22, 24, a_size + 1); },
         "This archive is damaged: \u201Ca.b3dm\u201D holds less data than declared" + kReZip},
        {"stored entry whose sizes differ", [&](std::string& b) { poke_both(b, "b.bin", 22, 24, 13); },
         "This archive is damaged: stored entry \u201Cb.bin\u201D declares two different sizes" + kReZip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = base;
        c.damage(bytes);
        write_bytes(dir.path() / "in.zip", bytes);
        auto packed = pack(dir.path() / "in.zip", dir.path() / "out.3tz");
        if (c.error.empty()) {
            EXPECT_TRUE(packed) << packed.error();
            testing::check_3tz(dir.path() / "out.3tz", {"a.b3dm", "b.bin", "tileset.json"}, false, false);
        } else {
            ASSERT_FALSE(packed);
            EXPECT_EQ(packed.error(), c.error);
        }
    }
}

// Names that 3TZ readers cannot look up: bytes that are not UTF-8, NUL and
// other control characters. Kept entries are refused with the name shown
// escaped; the same name outside the tileset does not matter.
TEST(PackHostileArchive, NamesThatAreNotPlainTextAreRefusedShownEscaped) {
    TempDir dir;
    const std::string base = python_zip(dir.path(), {{"site/tileset.json", kTileset}, {"site/a@@b.b3dm", kTile},
                                                     {"other/c##d.txt", "b'x'"}});
    const std::string refusal =
        "\u201D has a name that isn't plain text (bytes that aren't UTF-8, or control characters), so 3TZ "
        "readers can't find it. Rename it and re-zip the folder.";
    const struct {
        std::string inside;   // replaces "@@" in site/a@@b.b3dm
        std::string outside;  // replaces "##" in other/c##d.txt
        std::string shown;    // "" packs
    } cases[] = {
        {"\xFF\xFE", "__", "\u201Csite/a\\xFF\\xFEb.b3dm"},
        {std::string("\0x", 2), "__", "\u201Csite/a\\x00xb.b3dm"},
        {"\n\t", "__", "\u201Csite/a\\x0A\\x09b.b3dm"},
        {"\xC2\x85", "__", "\u201Csite/a\\u0085b.b3dm"},
        {"\x7F_", "__", "\u201Csite/a\\x7F_b.b3dm"},
        {"\xC3\xA9", "__", ""},      // é: plain text
        {"__", "\xFF\n", ""},        // outside the tileset: not packed, not looked at
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orvane::escaped_name(c.inside + c.outside));
        std::string bytes = base;
        replace_all(bytes, "@@", c.inside);
        replace_all(bytes, "##", c.outside);
        write_bytes(dir.path() / "in.zip", bytes);
        auto info = discover(dir.path() / "in.zip");
        auto packed = pack(dir.path() / "in.zip", dir.path() / "out.3tz");
        if (c.shown.empty()) {
            ASSERT_TRUE(info) << info.error();
            EXPECT_TRUE(packed) << packed.error();
        } else {
            ASSERT_FALSE(info);
            EXPECT_EQ(info.error(), c.shown + refusal);
            ASSERT_FALSE(packed);
            EXPECT_EQ(packed.error(), c.shown + refusal);
        }
    }
}

// A zip written on Windows with "\" between folders is found and packed with
// "/" as readers look names up.
TEST(PackHostileArchive, WindowsSeparatorsAreFolders) {
    TempDir dir;
    python_zip(dir.path(), {{"Tiles\\\\tileset.json", kTileset},
                            {"D:Tiles\\\\3\\\\1.b3dm", kTile},
                            {"Tiles\\\\.git\\\\config", "b'junk'"},
                            {"readme.txt", "b'outside'"}});
    auto info = discover(dir.path() / "made.zip");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(std::get<ZipSource>(info->source).prefix, "Tiles/");
    EXPECT_EQ(info->file_count, 2u);
    ASSERT_TRUE(pack(dir.path() / "made.zip", dir.path() / "out.3tz"));
    testing::check_3tz(dir.path() / "out.3tz", {"tileset.json", "3/1.b3dm"}, false, false);
}

}  // namespace
}  // namespace orvane::tilesets
