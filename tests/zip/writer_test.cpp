// Archives the writer makes, read back by independent readers and by the
// module's reader.

#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "zip/writer.hpp"
#include "zip_checks.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Bytes that deflate somewhat like mesh data: a repeated pattern with noise.

zip::Writer new_writer(const fs::path& file) {
    auto fd = zip::create_file(file);
    // GoogleTest's fatal assertions need a void function, so this helper throws instead; the
    // exception then fails the calling test.
    if (!fd) throw std::runtime_error(fd.error());
    return zip::Writer::start(std::move(*fd));
}

// One entry to write, kept so that the read-back loop can compare name, method and content against
// it by position.
struct Item {
    std::string name;
    std::string content;
    zip::EntryOptions options;
    bool streamed = false;  // written through begin_entry/write/end_entry in pieces
};

TEST(ZipWriter, ArchivesReadBackThroughPythonUnzipLibzipAndTheReader) {
    TempDir dir;
    zip::EntryOptions stored{.method = zip::method_stored};
    zip::EntryOptions fast{.level = 1};
    zip::EntryOptions large{.large = true};
    // The order matters: entries are matched to this list by index, and the flags check below
    // singles out index 8, the only name outside ASCII.
    const std::vector<Item> items = {
        {"tileset.json", std::string(R"({"asset":{"version":"1.1"},"geometricError":100})"), {}},
        {"empty.b3dm", "", {}},
        {"empty-stored", "", stored},
        {"photo.png", mesh_like(3000, 1), stored},
        {"tiles/0/0.b3dm", mesh_like(200000, 2), fast},
        {"tiles/big.b3dm", mesh_like(5u << 20, 3), {}},  // above the one-shot limit
        {"tiles/streamed.b3dm", mesh_like(3u << 20, 4), {}, true},
        {"tiles/streamed-stored.bin", mesh_like(2500000, 5), stored, true},
        {"K\xc3\xb6ln/\xe6\x9d\xb1\xe4\xba\xac.b3dm", "utf-8", {}},
        {"large-form.b3dm", mesh_like(100000, 6), large, true},
        {"large-form-whole.b3dm", mesh_like(1000, 7), large},
    };
    const auto file = dir.path() / "out.zip";
    // Offsets the writer reported, later held against the header offsets Python finds.
    std::vector<std::uint64_t> offsets;
    {
        // The inner block destroys the writer before other programs open the file.
        auto w = new_writer(file);
        for (const auto& item : items) {
            if (item.streamed) {
                auto offset = w.begin_entry(item.name, item.options);
                ASSERT_TRUE(offset) << offset.error();
                offsets.push_back(*offset);
                // substr shortens the last piece: 3 MiB (3145728 bytes) goes out as ten pieces of
                // 300007 and one of 145658. The 100000-byte entry is a single piece.
                for (std::size_t at = 0; at < item.content.size(); at += 300007)
                    ASSERT_TRUE(w.write(std::string_view(item.content).substr(at, 300007)));
                ASSERT_TRUE(w.end_entry());
            } else {
                auto offset = w.add(item.name, item.content, item.options);
                ASSERT_TRUE(offset) << offset.error();
                offsets.push_back(*offset);
            }
        }
        EXPECT_EQ(w.entry_count(), items.size());
        ASSERT_TRUE(w.finish());
    }
    auto view = python_view(dir.path(), file);
    EXPECT_TRUE(view["bad"].is_null());
    // When the Python run fails, the view is an empty object in which "bad" also reads as null.
    // This assertion stops the test before the loop indexes missing entries.
    ASSERT_EQ(view["entries"].size(), items.size());
    auto reader = open_reader(file);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].name);
        const auto& e = view["entries"][i];
        EXPECT_EQ(e["name"], items[i].name);
        // Holds only if the local header repeats the central record's CRC, sizes and method and
        // bit 3 is clear. So streamed entries too need their final values in the local header, not
        // in a trailing data descriptor.
        EXPECT_TRUE(e["local_ok"].get<bool>());
        EXPECT_EQ(e["offset"], offsets[i]);
        EXPECT_EQ(e["method"], items[i].options.method);
        // Regular file, rw-r--r--, from the upper 16 bits of the external attributes.
        EXPECT_EQ(e["mode"], 0100644);
        // The earliest date the ZIP format's DOS timestamp can hold, so no clock time gets into
        // the archive.
        EXPECT_EQ(e["date_time"], nlohmann::json::parse("[1980,1,1,0,0,0]"));
        // 0x0800 is bit 11, which marks the name as UTF-8; plain ASCII names must leave it clear.
        EXPECT_EQ(e["flags"], i == 8 ? 0x0800 : 0);
        auto bytes = reader.read(reader.entries()[i], 16u << 20);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, items[i].content);
    }
    expect_tools_accept(file);
}

TEST(ZipWriter, RefusalsNameTheirCause) {
    TempDir dir;
    auto w = new_writer(dir.path() / "out.zip");
    ASSERT_TRUE(w.add("a", "1"));
    struct Case {
        std::string label;
        std::expected<std::uint64_t, std::string> result;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({"duplicate", w.add("a", "2"), "duplicate entry name: \u201Ca\u201D"});
    // A refused begin_entry must not leave an entry open: the add of "b" below follows with no
    // end_entry in between.
    cases.push_back({"duplicate streamed", w.begin_entry("a"), "duplicate entry name: \u201Ca\u201D"});
    cases.push_back({"empty name", w.add("", "x"), "empty entry name"});
    cases.push_back({"method", w.add("m", "x", {.method = 12}), "unsupported compression method 12"});
    cases.push_back({"level", w.add("l", std::string(10, 'x'), {.level = 0}), "deflate level out of range: 0"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.result);
        EXPECT_EQ(c.result.error(), c.error);
    }
    // Refusals do not break the archive.
    ASSERT_TRUE(w.add("b", "2"));
    ASSERT_TRUE(w.finish());
    auto again = w.add("c", "3");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "the archive is already finished");
    // Just "a" and "b" are listed, so neither the refused calls nor the add after finish left a
    // record.
    EXPECT_EQ(open_reader(dir.path() / "out.zip").entries().size(), 2u);
}

TEST(ZipWriter, TheSameEntriesGiveTheSameBytes) {
    TempDir dir;
    for (const char* name : {"one.zip", "two.zip"}) {
        auto w = new_writer(dir.path() / name);
        // mesh_like depends only on size and seed, so a difference between the two files could
        // come only from the writer.
        ASSERT_TRUE(w.add("a.b3dm", mesh_like(700000, 9)));
        ASSERT_TRUE(w.add("b.b3dm", mesh_like(6u << 20, 10)));
        ASSERT_TRUE(w.finish());
    }
    EXPECT_EQ(read_bytes(dir.path() / "one.zip"), read_bytes(dir.path() / "two.zip"));
}

TEST(ZipWriter, AFullDeviceOrAFailingFlushIsAnErrorNotAFinishedArchive) {
    struct Case {
        std::string label;
        std::size_t entry_size;  // above the buffer: the entry's own write fails
        bool fails_at_add;
    };
    // The 1000 bytes fit the writer's buffer, so add succeeds and the error first shows when
    // finish flushes. The 3 MiB entry exceeds the buffer, so add itself has to write and fails.
    for (const Case& c : std::vector<Case>{{"small entries, failing flush", 1000, false},
                                           {"entry larger than the buffer", 3u << 20, true}}) {
        SCOPED_TRACE(c.label);
        // /dev/full opens normally but fails writes with ENOSPC, which gives the message expected
        // below.
        int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto w = zip::Writer::start(UniqueFd(fd));
        // Stored, so that the bytes reaching the buffer match entry_size; deflate would shrink
        // them.
        auto added = w.add("a.bin", mesh_like(c.entry_size, 1), {.method = zip::method_stored});
        EXPECT_EQ(added.has_value(), !c.fails_at_add);
        auto finished = w.finish();
        // finish must fail in both cases, also after add has already reported the error.
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error(), "write failed: No space left on device");
    }
}

}  // namespace
}  // namespace orvane::testing
