// Parallel deflate: archives byte-identical to one thread, in the given
// order, with progress, cancellation and source failures reported.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "zip/parallel_deflate.hpp"
#include "zip_checks.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;


struct Spec {
    std::size_t size;
    bool stored;
    bool as_file;
};

std::vector<zip::PackItem> make_items(const fs::path& dir, const std::vector<Spec>& specs) {
    std::vector<zip::PackItem> items;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        zip::PackItem item;
        item.name = "tiles/" + std::to_string(i) + (specs[i].stored ? ".png" : ".b3dm");
        item.options.method = specs[i].stored ? zip::method_stored : zip::method_deflated;
        std::string content = mesh_like(specs[i].size, static_cast<unsigned>(i));
        if (specs[i].as_file) {
            auto file = dir / ("src" + std::to_string(i));
            write_bytes(file, content);
            item.source = file;
        } else {
            item.source = std::move(content);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Writes the items with `threads` workers; the offsets told by progress.
std::vector<std::uint64_t> pack(const fs::path& archive, const std::vector<zip::PackItem>& items, unsigned threads,
                                std::uint64_t window_bytes = 32u << 20) {
    auto fd = zip::create_file(archive);
    auto writer = zip::Writer::start(std::move(*fd));
    std::size_t next = 0;
    std::vector<std::uint64_t> offsets;
    zip::PackOptions options;
    options.threads = threads;
    options.window_bytes = window_bytes;
    options.on_written = [&](const zip::PackItem& item, std::uint64_t offset, std::uint64_t) {
        EXPECT_EQ(item.name, items[offsets.size()].name);
        offsets.push_back(offset);
    };
    auto written = zip::write_entries(
        writer, [&]() -> std::optional<zip::PackItem> { return next < items.size() ? std::optional(items[next++]) : std::nullopt; },
        options);
    EXPECT_TRUE(written) << written.error().text;
    EXPECT_EQ(written.value_or(0), items.size());
    EXPECT_TRUE(writer.finish());
    return offsets;
}

TEST(ZipParallel, ArchivesAreByteIdenticalToOneThread) {
    struct Mix {
        std::string label;
        std::vector<Spec> specs;
    };
    std::vector<Spec> tiny, mixed;
    for (int i = 0; i < 3000; ++i) tiny.push_back({static_cast<std::size_t>(i % 97), i % 5 == 0, i % 2 == 0});
    for (int i = 0; i < 60; ++i)
        mixed.push_back({static_cast<std::size_t>((i * 7919) % 300000), i % 3 == 0, i % 4 != 1});
    const std::vector<Mix> mixes = {
        {"many tiny", tiny},
        {"a few large, streamed past the one-shot limit",
         {{9u << 20, false, true}, {100, false, true}, {(4u << 20) + 1, true, true}, {6u << 20, false, false}}},
        {"mixed stored and deflated", mixed},
    };
    TempDir dir;
    for (const auto& mix : mixes) {
        SCOPED_TRACE(mix.label);
        auto items = make_items(dir.path(), mix.specs);
        auto one = pack(dir.path() / "one.zip", items, 1);
        auto many = pack(dir.path() / "many.zip", items, 6, 1u << 20);
        EXPECT_EQ(one, many);
        EXPECT_EQ(read_bytes(dir.path() / "one.zip"), read_bytes(dir.path() / "many.zip"));
        auto reader = open_reader(dir.path() / "many.zip");
        ASSERT_EQ(reader.entries().size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(reader.entries()[i].name, items[i].name);
            EXPECT_EQ(reader.entries()[i].local_header_offset, many[i]);
            EXPECT_EQ(reader.entries()[i].method, items[i].options.method);
            auto content = reader.read(reader.entries()[i], 16u << 20);
            ASSERT_TRUE(content) << content.error();
            EXPECT_EQ(content->size(), mix.specs[i].size);
        }
        expect_tools_accept(dir.path() / "many.zip");
    }
}

TEST(ZipParallel, FailuresAndCancellationStopTheRun) {
    TempDir dir;
    auto items = make_items(dir.path(), {{1000, false, true}, {2000, false, false}, {3000, true, true}, {10, false, true}});
    struct Case {
        std::string label;
        std::function<void(std::vector<zip::PackItem>&)> change;
        std::size_t cancel_after;  // entries written before the cancellation test answers true
        zip::PackError::Kind kind;
        std::string text;
        std::size_t failing;  // index of the item named in the error
    };
    const std::vector<Case> cases = {
        {"missing file", [&](auto& v) { v[2].source = dir.path() / "missing"; }, 99, zip::PackError::Kind::open_source,
         "No such file or directory", 2},
        {"folder as file", [&](auto& v) { v[3].source = dir.path(); }, 99, zip::PackError::Kind::read_source,
         "Is a directory", 3},
        {"duplicate name", [&](auto& v) { v[3].name = v[0].name; }, 99, zip::PackError::Kind::archive,
         "duplicate entry name: \u201Ctiles/0.b3dm\u201D", 3},
        {"duplicate name of a missing file",
         [&](auto& v) {
             v[3].name = v[0].name;
             v[3].source = dir.path() / "missing";
         },
         99, zip::PackError::Kind::archive, "duplicate entry name: \u201Ctiles/0.b3dm\u201D", 3},
        {"bad level", [&](auto& v) { v[1].options.level = 11; }, 99, zip::PackError::Kind::archive,
         "deflate level out of range: 11", 1},
        {"cancelled", [](auto&) {}, 2, zip::PackError::Kind::cancelled, "cancelled", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto changed = items;
        c.change(changed);
        auto fd = zip::create_file(dir.path() / "out.zip");
        auto writer = zip::Writer::start(std::move(*fd));
        std::size_t next = 0, written = 0;
        zip::PackOptions options;
        options.threads = 3;
        options.cancelled = [&] { return written >= c.cancel_after; };
        options.on_written = [&](const zip::PackItem&, std::uint64_t, std::uint64_t) { ++written; };
        auto result = zip::write_entries(
            writer,
            [&]() -> std::optional<zip::PackItem> {
                return next < changed.size() ? std::optional(changed[next++]) : std::nullopt;
            },
            options);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().text, c.text);
        EXPECT_EQ(result.error().name, changed[c.failing].name);
        EXPECT_EQ(written, c.failing);
    }
}

}  // namespace
}  // namespace orvane::testing
