// Packing folders and archives into .3tz, read back byte by byte.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>

#include "archive_check.hpp"
#include "convert/in_process_stages.hpp"
#include "support/temp_dir.hpp"
#include "tilesets/discover.hpp"
#include "tilesets/open_zip.hpp"
#include "tilesets/write_3tz.hpp"
#include "tileset_fixture.hpp"
#include "zip/file.hpp"
#include "zip/writer.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;
using testing::check_3tz;
using testing::make_tree;
using testing::put;

struct Event {
    std::string stage;
    double fraction;
};

struct Packed {
    std::expected<void, std::string> result;
    std::vector<Event> events;
};

// The tileset chain's own stage: inspection, then the writer.
Packed pack(const fs::path& input, const fs::path& output, std::function<bool()> cancelled = [] { return false; }) {
    Packed packed;
    auto report = [&](const std::string& stage, double fraction) { packed.events.push_back({stage, fraction}); };
    packed.result = pack_tileset_stage(input.string(), output.string(), output, output, report, cancelled);
    return packed;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `zip` in `folder` with the arguments (the real tool makes the sources).
void zip_cli(const fs::path& folder, const std::string& args) {
    const std::string command = "cd '" + folder.string() + "' && zip -q -X " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PackFolder, RootFirstThenWalkOrderAndTheIndex) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    make_tree(root, {"tileset.json", "a.b3dm", "b/c.b3dm"});
    auto packed = pack(root, tmp.path() / "out.3tz");
    ASSERT_TRUE(packed.result) << packed.result.error();
    check_3tz(tmp.path() / "out.3tz", {"tileset.json", "a.b3dm", "b/c.b3dm"}, true);
    EXPECT_EQ(testing::local_header(tmp.path() / "out.3tz", 0)->name, "tileset.json");

    make_tree(tmp.path() / "nested", {"tileset.json", "Data/0.b3dm", "sub/tileset.json", "sub/x.b3dm", "z.b3dm"});
    ASSERT_TRUE(pack(tmp.path() / "nested", tmp.path() / "nested.3tz").result);
    check_3tz(tmp.path() / "nested.3tz", {"tileset.json", "Data/0.b3dm", "sub/tileset.json", "sub/x.b3dm", "z.b3dm"},
              true);
}

TEST(PackFolder, StoredOrDeflatedByNameAndByteIdenticalTwice) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    const std::string tile(100000, 'a');
    make_tree(root, {"tileset.json"});
    for (const char* name : {"photo.PNG", "tex.ktx2", "model.glb", "tile.b3dm", "gz", "archive.tar.gz", "a\\b.bin"}) {
        put(root / name, tile);
    }
    fs::last_write_time(root / "model.glb", fs::file_time_type::clock::now() - std::chrono::hours(1000));
    ASSERT_TRUE(pack(root, tmp.path() / "one.3tz").result);
    // "\" is stored as "/", the way readers look names up.
    auto names = check_3tz(tmp.path() / "one.3tz",
                           {"tileset.json", "a/b.bin", "archive.tar.gz", "gz", "model.glb", "photo.PNG", "tex.ktx2",
                            "tile.b3dm"},
                           true);
    fs::last_write_time(root / "model.glb", fs::file_time_type::clock::now());
    ASSERT_TRUE(pack(root, tmp.path() / "two.3tz").result);
    EXPECT_EQ(file_bytes(tmp.path() / "one.3tz"), file_bytes(tmp.path() / "two.3tz"));

    auto archive = open_zip(tmp.path() / "one.3tz");
    for (const auto& entry : archive->entries()) {
        if (entry.name == "@3dtilesIndex1@" || entry.name == "tileset.json") continue;
        EXPECT_EQ(archive->read(entry, 1 << 20).value_or(""), tile) << entry.name;
    }
}

TEST(PackFolder, OutputInsideTheFolderIsNotPackedIntoItself) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    make_tree(root, {"tileset.json", "a.b3dm"});
    put(root / "site.3tz", "old output");
    auto packed = pack(root, root / "site.3tz");
    ASSERT_TRUE(packed.result) << packed.result.error();
    check_3tz(root / "site.3tz", {"tileset.json", "a.b3dm"}, true);
    // Also when reached through a link the path check would not see through.
    fs::create_directory_symlink(root, tmp.path() / "link");
    ASSERT_TRUE(pack(root, tmp.path() / "link" / "again.3tz").result);
    check_3tz(root / "again.3tz", {"tileset.json", "a.b3dm", "site.3tz"}, true);
}

TEST(PackFolder, EmptyFilesReportOnceThenTheIndex) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    fs::create_directories(root);
    put(root / "tileset.json", "");
    put(root / "a.b3dm", "");
    put(root / "b.b3dm", "");
    // Inspection refuses an empty root file, so the writer is given the folder directly.
    Info info;
    info.source = FolderSource{root};
    std::vector<Event> events;
    auto output = zip::create_file(tmp.path() / "out.3tz");
    auto records = write_3tz(info, tmp.path() / "out.3tz", std::move(*output),
                             [&](const std::string& s, double f) { events.push_back({s, f}); }, [] { return false; });
    ASSERT_TRUE(records) << records.error();
    EXPECT_EQ(*records, 3u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].stage, "Packing tiles");
    EXPECT_EQ(events[0].fraction, 0.0);
    EXPECT_EQ(events[1].stage, "Writing index");
    EXPECT_EQ(events[1].fraction, 0.95);
    check_3tz(tmp.path() / "out.3tz", {"tileset.json", "a.b3dm", "b.b3dm"}, true);
}

TEST(PackFolder, ProgressStaysWithinAboutTwoHundredEvents) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    make_tree(root, {"tileset.json"});
    for (int i = 0; i < 3000; ++i) put(root / ("t" + std::to_string(i % 30)) / (std::to_string(i) + ".b3dm"), std::string(100 + i % 7, 'x'));
    auto packed = pack(root, tmp.path() / "out.3tz");
    ASSERT_TRUE(packed.result) << packed.result.error();
    ASSERT_GE(packed.events.size(), 3u);
    EXPECT_LE(packed.events.size(), 2u + 191u + 1u);  // stage start, at most 0.95/0.005 + 1, index
    double last = -1;
    for (std::size_t i = 1; i + 1 < packed.events.size(); ++i) {
        EXPECT_EQ(packed.events[i].stage, "Packing tiles");
        EXPECT_GE(packed.events[i].fraction - last, 0.005);
        last = packed.events[i].fraction;
    }
    EXPECT_NEAR(last, 0.95, 0.005);
    EXPECT_EQ(packed.events.back().stage, "Writing index");
}

TEST(PackFolder, CancelledBetweenEntries) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    make_tree(root, {"tileset.json", "a.b3dm", "b.b3dm", "c.b3dm"});
    for (int allowed : {0, 1, 2}) {
        int asked = 0;
        auto packed = pack(root, tmp.path() / "out.3tz", [&] { return asked++ >= allowed; });
        ASSERT_FALSE(packed.result) << allowed;
        EXPECT_EQ(packed.result.error(), "cancelled");
    }
}

TEST(PackArchive, PrefixRemovedBytesUnchangedOutsideLeftOut) {
    TempDir tmp;
    const fs::path src = tmp.path() / "src";
    make_tree(src, {"site/tileset.json", "site/3/1.b3dm", "site/.git/config", "README.txt", "other/x.b3dm"});
    put(src / "site" / "3" / "1.b3dm", std::string(50000, 'q'));
    zip_cli(src, "-r ../in.zip .");
    auto packed = pack(tmp.path() / "in.zip", tmp.path() / "out.3tz");
    ASSERT_TRUE(packed.result) << packed.result.error();
    check_3tz(tmp.path() / "out.3tz", {"3/1.b3dm", "tileset.json"}, false, false);

    auto in = open_zip(tmp.path() / "in.zip");
    auto out = open_zip(tmp.path() / "out.3tz");
    auto raw = [](const zip::Reader& r, const std::string& name) {
        std::string bytes;
        EXPECT_TRUE(r.stream_raw(*r.find(name), [&](std::string_view p) -> std::expected<void, std::string> {
            bytes += p;
            return {};
        }));
        return bytes;
    };
    EXPECT_EQ(raw(*out, "3/1.b3dm"), raw(*in, "site/3/1.b3dm"));
    EXPECT_EQ(out->find("3/1.b3dm")->method, zip::method_deflated);
    EXPECT_EQ(out->find("3/1.b3dm")->dos_date, in->find("site/3/1.b3dm")->dos_date);
    EXPECT_EQ(out->find("3/1.b3dm")->crc32, in->find("site/3/1.b3dm")->crc32);
}

TEST(PackArchive, RefusedMethodsEncryptionAndDuplicates) {
    TempDir tmp;
    const fs::path src = tmp.path() / "src";
    make_tree(src, {"site/tileset.json", "site/a.b3dm", "site/b.b3dm", "b.b3dm", "tileset.json", "TILESET.JSON",
                    "c.b3dm"});
    // Large enough that zip does not fall back to storing them.
    testing::put(src / "site" / "b.b3dm", std::string(10000, 'b'));
    testing::put(src / "b.b3dm", std::string(10000, 'b'));
    zip_cli(src, "../bzip_in.zip site/tileset.json site/a.b3dm && zip -q -X -Z bzip2 ../bzip_in.zip site/b.b3dm");
    zip_cli(src, "../bzip_out.zip site/tileset.json site/a.b3dm && zip -q -X -Z bzip2 ../bzip_out.zip b.b3dm");
    zip_cli(src, "../encrypted.zip site/tileset.json && zip -q -X -P secret ../encrypted.zip site/a.b3dm");
    zip_cli(src, "../dup.zip tileset.json TILESET.JSON c.b3dm");
    const struct {
        const char* archive;
        const char* error;  // nullptr: packs
    } cases[] = {
        {"bzip_out.zip", nullptr},
        {"bzip_in.zip",
         "\u201Cb.b3dm\u201D uses Unsupported(12) compression; 3TZ only allows stored or deflate. Re-zip the folder "
         "(or drop the folder itself)."},
        {"encrypted.zip",
         "\u201Ca.b3dm\u201D is encrypted; 3TZ only allows plain stored or deflate entries. Re-zip the folder "
         "(or drop the folder itself)."},
    };
    for (const auto& c : cases) {
        auto packed = pack(tmp.path() / c.archive, tmp.path() / "out.3tz");
        if (c.error == nullptr) {
            EXPECT_TRUE(packed.result) << c.archive << ": " << packed.result.error();
        } else {
            ASSERT_FALSE(packed.result) << c.archive;
            EXPECT_EQ(packed.result.error(), c.error);
        }
    }
    auto duplicate = pack(tmp.path() / "dup.zip", tmp.path() / "out.3tz");
    ASSERT_FALSE(duplicate.result);
    EXPECT_NE(duplicate.result.error().find("tileset.json"), std::string::npos) << duplicate.result.error();
}

// A streamed zip (written to a pipe) puts CRC and sizes in data descriptors
// after each entry; the copies get full local headers instead.
TEST(PackArchive, SourceWithDataDescriptorsGetsFullLocalHeaders) {
    TempDir tmp;
    const fs::path src = tmp.path() / "src";
    make_tree(src, {"tileset.json", "a.b3dm", "b/c.b3dm"});
    put(src / "a.b3dm", std::string(20000, 'a'));
    zip_cli(src, "- tileset.json a.b3dm b/c.b3dm | cat > ../streamed.zip");
    auto source = open_zip(tmp.path() / "streamed.zip");
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->find("a.b3dm")->has_data_descriptor()) << "the source should use data descriptors";
    auto packed = pack(tmp.path() / "streamed.zip", tmp.path() / "out.3tz");
    ASSERT_TRUE(packed.result) << packed.result.error();
    check_3tz(tmp.path() / "out.3tz", {"tileset.json", "a.b3dm", "b/c.b3dm"}, false, false);
    auto out = open_zip(tmp.path() / "out.3tz");
    EXPECT_EQ(out->read(*out->find("a.b3dm"), 1 << 20).value_or(""), std::string(20000, 'a'));
}

// A device that refuses every write: the failure is reported, not success.
TEST(PackFolder, FailedWritesAreErrors) {
    TempDir tmp;
    const fs::path root = tmp.path() / "site";
    make_tree(root, {"tileset.json", "a.b3dm"});
    auto info = discover(root);
    ASSERT_TRUE(info);
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    auto packed = write_3tz(*info, "/dev/full", std::move(full), {}, {});
    ASSERT_FALSE(packed);
    EXPECT_NE(packed.error().find("No space left on device"), std::string::npos) << packed.error();
}

}  // namespace
}  // namespace orvane::tilesets
