// The reader against archives other writers made: the sample archives and
// ones Python's zipfile writes in the test.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "zip/deflate.hpp"
#include "zip_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
const fs::path data_dir = ORVANE_SHARED_DATA;

std::vector<fs::path> sample_archives() {
    std::vector<fs::path> out;
    for (const char* folder : {"tpk", "tpkx", "3dtiles/zip", "3dtiles/3tz"}) {
        for (const auto& item : fs::directory_iterator(data_dir / folder)) {
            auto ext = item.path().extension().string();
            if (ext == ".tpk" || ext == ".tpkx" || ext == ".zip" || ext == ".3tz") out.push_back(item.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

const char* list_program = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps([[i.orig_filename, i.compress_type, i.CRC, i.file_size, i.compress_size, i.header_offset, i.flag_bits]
                      for i in z.infolist()]))
)";

TEST(ZipReaderSamples, EverySampleArchiveListsAsZipfileDoesAndReadsWithItsCrc) {
    TempDir dir;
    auto samples = sample_archives();
    ASSERT_GE(samples.size(), 15u);
    for (const auto& path : samples) {
        SCOPED_TRACE(path.filename().string());
        if (path.filename() == "invalid.3tz") {
            EXPECT_EQ(open_error(path), "not a ZIP archive");
            continue;
        }
        auto reader = open_reader(path);
        auto names = run_command("unzip -Z1 " + shell_quote(path.string()));
        ASSERT_EQ(names.status, 0) << names.output;
        std::string ours;
        for (const auto& e : reader.entries()) ours += e.name + "\n";
        EXPECT_EQ(ours, names.output);
        // Python refuses the 64-byte extra field of id 0; unzip's listing stands for it.
        if (path.filename() != "validWith64byteExtrasInZipFileHeader.3tz") {
            auto listed = run_python(dir.path(), list_program, shell_quote(path.string()));
            ASSERT_EQ(listed.status, 0) << listed.output;
            auto expected = nlohmann::json::parse(listed.output);
            ASSERT_EQ(expected.size(), reader.entries().size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const auto& e = reader.entries()[i];
                EXPECT_EQ(expected[i][1], e.method) << e.name;
                EXPECT_EQ(expected[i][2], e.crc32) << e.name;
                EXPECT_EQ(expected[i][3], e.uncompressed_size) << e.name;
                EXPECT_EQ(expected[i][4], e.compressed_size) << e.name;
                EXPECT_EQ(expected[i][5], e.local_header_offset) << e.name;
                EXPECT_EQ(expected[i][6], e.flags) << e.name;
            }
        }
        for (const auto& e : reader.entries()) {
            auto bytes = reader.read(e, 64u << 20);
            ASSERT_TRUE(bytes) << e.name << ": " << bytes.error();
            EXPECT_EQ(bytes->size(), e.uncompressed_size);
            EXPECT_EQ(reader.find(e.name), &e);
        }
    }
}

struct PythonCase {
    std::string label;
    std::string body;  // Python statements writing into the ZipFile `z`
    std::vector<std::pair<std::string, std::string>> entries;  // name, content
    std::uint16_t flags_expected = 0;                          // flags every file entry carries
};

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ZipReaderSamples, ArchivesFromPythonZipfileReadBack) {
    const std::string text = repeated("tile content 0123456789 ", 4000);
    const std::vector<PythonCase> cases = {
        {"stored", "z.writestr('a.txt', b'hello', zipfile.ZIP_STORED)\nz.writestr('b/c.bin', b'', zipfile.ZIP_STORED)",
         {{"a.txt", "hello"}, {"b/c.bin", ""}}},
        {"deflated", "z.writestr('t.json', TEXT, zipfile.ZIP_DEFLATED)", {{"t.json", text}}},
        {"data descriptors", "z.writestr('d.bin', TEXT, zipfile.ZIP_DEFLATED)\nz.writestr('s.bin', b'xyz', zipfile.ZIP_STORED)",
         {{"d.bin", text}, {"s.bin", "xyz"}}, 0x0008},
        {"zip64 local headers",
         "with z.open('big.b3dm', 'w', force_zip64=True) as f: f.write(TEXT)\n"
         "with z.open('small', 'w', force_zip64=True) as f: f.write(b'1')",
         {{"big.b3dm", text}, {"small", "1"}}},
        {"archive comment of 65535 bytes", "z.writestr('x', b'x')\nz.comment = b'c' * 65535", {{"x", "x"}}},
        {"directory entries", "z.mkdir('dir')\nz.writestr('dir/f', b'f')", {{"dir/", ""}, {"dir/f", "f"}}},
        {"utf-8 names", "z.writestr('K\\u00f6ln/\\u6771\\u4eac.b3dm', b'k')", {{"K\xc3\xb6ln/\xe6\x9d\xb1\xe4\xba\xac.b3dm", "k"}},
         0x0800},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto archive = dir.path() / "made.zip";
        write_bytes(dir.path() / "text.bin", text);
        std::string program =
            "import io, sys, zipfile\n"
            "TEXT = open(sys.argv[2], 'rb').read()\n"
            "class Unseekable(io.RawIOBase):\n"
            "    def __init__(self, f): self.f = f\n"
            "    def writable(self): return True\n"
            "    def write(self, b): return self.f.write(b)\n"
            "out = open(sys.argv[1], 'wb')\n"
            "target = Unseekable(out) if " + std::string(c.flags_expected == 0x0008 ? "True" : "False") + " else out\n"
            "with zipfile.ZipFile(target, 'w') as z:\n";
        std::string body = c.body;
        std::string indented = "    ";
        for (char ch : body) {
            indented += ch;
            if (ch == '\n') indented += "    ";
        }
        program += indented + "\nout.close()\n";
        auto made = run_python(dir.path(), program,
                               shell_quote(archive.string()) + " " + shell_quote((dir.path() / "text.bin").string()));
        ASSERT_EQ(made.status, 0) << made.output;
        auto reader = open_reader(archive);
        ASSERT_EQ(reader.entries().size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const auto& e = reader.entries()[i];
            EXPECT_EQ(e.name, c.entries[i].first);
            auto bytes = reader.read(e, 1u << 20);
            ASSERT_TRUE(bytes) << bytes.error();
            EXPECT_EQ(*bytes, c.entries[i].second);
            if (!e.is_directory()) {
                EXPECT_EQ(e.flags & c.flags_expected, c.flags_expected);
            }
            ASSERT_TRUE(reader.data_offset(e));
        }
    }
}

TEST(ZipReaderSamples, StreamingAndRawReadsGiveTheEntryAndItsStoredBytes) {
    TempDir dir;
    auto reader = open_reader(data_dir / "tpk/nonstandard_zoom_levels.tpk");
    for (const auto& e : reader.entries()) {
        SCOPED_TRACE(e.name);
        std::string streamed, raw;
        std::size_t largest_piece = 0;
        ASSERT_TRUE(reader.stream(e, [&](std::string_view piece) -> std::expected<void, std::string> {
            streamed += piece;
            largest_piece = std::max(largest_piece, piece.size());
            return {};
        }));
        EXPECT_LE(largest_piece, 64u * 1024);
        EXPECT_EQ(zip::crc32(streamed), e.crc32);
        ASSERT_TRUE(reader.stream_raw(e, [&](std::string_view piece) -> std::expected<void, std::string> {
            raw += piece;
            return {};
        }));
        EXPECT_EQ(raw.size(), e.compressed_size);
        auto offset = reader.data_offset(e);
        ASSERT_TRUE(offset);
        EXPECT_EQ(raw, read_bytes(data_dir / "tpk/nonstandard_zoom_levels.tpk").substr(*offset, raw.size()));
    }
    // A sink's error ends the read and is its result.
    const auto& first = *std::find_if(reader.entries().begin(), reader.entries().end(),
                                      [](const zip::Entry& e) { return e.uncompressed_size > 0; });
    auto stopped = reader.stream(first, [](std::string_view) -> std::expected<void, std::string> {
        return std::unexpected("stop here");
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "stop here");
}

TEST(ZipReaderSamples, LookUpIsExactAndStoredRangesReadInPlace) {
    auto reader = open_reader(data_dir / "tpk/states_filled.tpk");
    const zip::Entry* conf = reader.find("v101/Layers/conf.xml");
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(reader.find("v101/layers/conf.xml"), nullptr);
    EXPECT_EQ(reader.find("v101/Layers/conf.xm"), nullptr);
    EXPECT_EQ(reader.find(""), nullptr);
    ASSERT_EQ(conf->method, zip::method_stored);
    auto whole = reader.read(*conf, 1u << 20);
    ASSERT_TRUE(whole);
    auto part = reader.read_stored_range(*conf, 5, 20);
    ASSERT_TRUE(part);
    EXPECT_EQ(*part, whole->substr(5, 20));
    auto past = reader.read_stored_range(*conf, conf->uncompressed_size - 1, 2);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error(), "range past the end of \u201Cv101/Layers/conf.xml\u201D");
    auto capped = reader.read(*conf, 10);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), "\u201Cv101/Layers/conf.xml\u201D is too large (" +
                                  std::to_string(conf->uncompressed_size) + " bytes, limit 10)");
}

}  // namespace
}  // namespace orvane::testing
