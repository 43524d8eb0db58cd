// Pieces of the window layer that need no display: the command router, the
// address and navigation rules, drop URI decoding, content types and the
// embedded interface table.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "config/embedded_assets.hpp"
#include "config/page_origin.hpp"
#include "platform/asset_scheme.hpp"
#include "platform/command_router.hpp"
#include "platform/drag_drop.hpp"
#include "platform/navigation_policy.hpp"
#include "platform/shell_open.hpp"
#include "support/recording_sink.hpp"

namespace orvane::platform {
namespace {

CommandResult dispatch_and_wait(const CommandRouter& router, std::string_view name, const Json& args) {
    std::optional<CommandResult> answer;
    router.dispatch(name, args, [&](CommandResult r) { answer = std::move(r); });
    EXPECT_TRUE(answer.has_value()) << "no answer from " << name;
    return answer.value_or(std::unexpected("no answer"));
}

TEST(CommandRouter, AnswersRefusesAndReportsFailures) {
    CommandRouter router;
    router.add_sync("echo", [](const Json& args) { return CommandResult(args); });
    router.add_sync("fails", [](const Json&) { return CommandResult(std::unexpected("it failed")); });
    router.add_sync("throws", [](const Json& args) { return CommandResult(args.at("missing")); });
    router.add_async("async", [](const Json&, CommandReply reply) {
        reply(Json("first"));
        reply(Json("second"));  // a second answer is dropped
        throw std::runtime_error("after answering");
    });

    EXPECT_EQ(dispatch_and_wait(router, "echo", Json{{"a", 1}}).value(), (Json{{"a", 1}}));
    EXPECT_EQ(dispatch_and_wait(router, "fails", {}).error(), "it failed");
    auto thrown = dispatch_and_wait(router, "throws", Json::object());
    ASSERT_FALSE(thrown);
    EXPECT_TRUE(thrown.error().starts_with("throws: ")) << thrown.error();
    EXPECT_EQ(dispatch_and_wait(router, "async", {}).value(), Json("first"));
    for (std::string name : {"fs:read_file", "shell:execute", "Echo", "", "echo "}) {
        EXPECT_EQ(dispatch_and_wait(router, name, {}).error(), "command not allowed: " + name);
    }
}

TEST(CommandRouter, AsyncAnswerFromAnotherThread) {
    CommandRouter router;
    std::thread worker;
    router.add_async("later", [&](const Json& args, CommandReply reply) {
        worker = std::thread([args, reply] { reply(Json(args.at("n").get<int>() * 2)); });
    });
    std::atomic<int> answer{0};
    router.dispatch("later", Json{{"n", 21}}, [&](CommandResult r) { answer = r.value().get<int>(); });
    worker.join();
    EXPECT_EQ(answer.load(), 42);
}

TEST(ShellOpen, OnlyWebAddressesWithAHost) {
    // `opened` is the address handed to the desktop; nullptr: refused.
    struct Case {
        const char* address;
        const char* opened;
    };
    for (const auto& c : std::vector<Case>{
             {"https://example.org/download", "https://example.org/download"},
             {"http://example.org", "http://example.org"},
             {"HTTPS://Example.org/x?y=1#z", "https://Example.org/x?y=1#z"},
             {"HTTP://host", "http://host"},
             {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
             {"https://[::1]/", "https://[::1]/"},
             {"https://user@host/", "https://user@host/"},
             {"https://example.org/a b", "https://example.org/a%20b"},
             {"https://ex\xc3\xa4mple.org/", "https://xn--exmple-cua.org/"},
             {"file:///etc/passwd", nullptr},
             {"file://localhost/etc/passwd", nullptr},
             {"javascript:alert(1)", nullptr},
             {"javascript://example.org/%0aalert(1)", nullptr},
             {"data:text/html,<script>alert(1)</script>", nullptr},
             {"/usr/bin/xterm", nullptr},
             {"mailto:someone@example.org", nullptr},
             {"ftp://example.org/file", nullptr},
             {"http:///no-host", nullptr},
             {"https:/x", nullptr},
             {"https:x.org", nullptr},
             {"http://:80/", nullptr},
             {"https:", nullptr},
             {"", nullptr},
             {" https://example.org", nullptr},
             {"https://example.org ", nullptr},
             {"https://exa mple.org/", nullptr},
             {"https://%20/", nullptr},
             {"https://example.org\n", nullptr},
             {"http://\x01host/", nullptr},
             {"smb://server/share", nullptr},
         }) {
        auto result = check_openable_address(c.address);
        if (c.opened != nullptr) {
            EXPECT_EQ(result.value_or("refused: " + result.error()), c.opened) << c.address;
        } else {
            ASSERT_FALSE(result) << c.address << " was accepted as " << *result;
            EXPECT_NE(result.error().find(c.address), std::string::npos) << result.error();
        }
    }
}

TEST(NavigationPolicy, StaysOnTheAppsOwnPages) {
    struct Case {
        const char* address;
        const char* dev_url;
        bool allowed;
    };
    for (const auto& c : std::vector<Case>{
             {"orvane://app/index.html", "", true},
             {"orvane://app/", "", true},
             {"ORVANE://APP/index.html", "", true},
             {"orvane://other/index.html", "", false},
             {"https://example.org/", "", false},
             {"file:///etc/passwd", "", false},
             {"about:blank", "", false},
             {"javascript:alert(1)", "", false},
             {"http://localhost:5173/", "http://localhost:5173/", true},
             {"http://localhost:5173/src/main.tsx", "http://localhost:5173/", true},
             {"http://localhost:5174/", "http://localhost:5173/", false},
             {"https://localhost:5173/", "http://localhost:5173/", false},
             {"https://example.org/", "http://localhost:5173/", false},
         }) {
        EXPECT_EQ(is_allowed_navigation(c.address, c.dev_url), c.allowed) << c.address << " with " << c.dev_url;
    }
}

TEST(DragDrop, UriListBecomesAbsolutePaths) {
    orvane::testing::RecordingSink sink;
    deliver_drag_drop(sink, "drop",
                      {"file:///tmp/with%20space/a.tif", "file:///tmp/%C3%A4rger%20%23%201.tif",
                       "https://example.org/remote.tif", "file:///data/folder", "not a uri",
                       "file://fileserver/etc/passwd", "file://localhost/srv/x.laz",
                       "file://" + std::string(g_get_host_name()) + "/srv/y.laz"});
    deliver_drag_drop(sink, "enter", {"file:///tmp/x.las"});
    deliver_drag_drop(sink, "over", {"file:///tmp/x.las"});
    deliver_drag_drop(sink, "leave", {});
    auto events = sink.events();
    ASSERT_EQ(events.size(), 4u);
    for (const auto& event : events) EXPECT_EQ(event.name, "window:drag-drop");
    EXPECT_EQ(events[0].payload.dump(),
              R"({"type":"drop","paths":["/tmp/with space/a.tif","/tmp/ärger # 1.tif","/data/folder","/srv/x.laz","/srv/y.laz"]})");
    EXPECT_EQ(events[1].payload.dump(), R"({"type":"enter","paths":["/tmp/x.las"]})");
    EXPECT_EQ(events[2].payload.dump(), R"({"type":"over","paths":[]})");
    EXPECT_EQ(events[3].payload.dump(), R"({"type":"leave","paths":[]})");
}

TEST(AssetScheme, ContentTypes) {
    struct Case {
        const char* path;
        const char* type;
    };
    for (const auto& c : std::vector<Case>{
             {"/index.html", "text/html; charset=utf-8"},
             {"/assets/index-Cug210rc.js", "text/javascript; charset=utf-8"},
             {"/assets/index-CkrxP0Md.CSS", "text/css; charset=utf-8"},
             {"/assets/logo.svg", "image/svg+xml"},
             {"/assets/icon.png", "image/png"},
             {"/assets/font.woff2", "font/woff2"},
             {"/manifest.json", "application/json"},
             {"/assets/data.bin", "application/octet-stream"},
             {"/assets/no-extension", "application/octet-stream"},
             {"/assets.d/file", "application/octet-stream"},
         }) {
        EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
    }
}

TEST(EmbeddedAssets, IndexAndEveryFileDecompress) {
    auto assets = config::embedded_assets();
    ASSERT_FALSE(assets.empty());
    const auto* index = config::find_embedded_asset(config::kIndexPath);
    ASSERT_NE(index, nullptr);
    auto html = config::decompress_asset(*index);
    ASSERT_TRUE(html) << html.error();
    EXPECT_NE(html->find("<"), std::string::npos);
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const auto& asset = assets[i];
        if (i > 0) {
            EXPECT_LT(assets[i - 1].path, asset.path) << "table not sorted";
        }
        EXPECT_TRUE(asset.path.starts_with("/")) << asset.path;
        auto bytes = config::decompress_asset(asset);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(bytes->size(), asset.size) << asset.path;
        EXPECT_EQ(config::find_embedded_asset(asset.path), &asset);
    }
    EXPECT_EQ(config::find_embedded_asset("/missing.js"), nullptr);
    EXPECT_EQ(config::find_embedded_asset("index.html"), nullptr);

    // A damaged entry is reported, not served.
    std::vector<unsigned char> garbage(index->compressed.begin(), index->compressed.end());
    garbage.resize(garbage.size() / 2);
    config::EmbeddedAsset damaged{"/index.html", garbage, index->size};
    EXPECT_FALSE(config::decompress_asset(damaged));
}

TEST(EmbeddedAssets, WindowIconIs32x32Png) {
    auto png = config::window_icon_png();
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()) + 1, 3), "PNG");
    auto be32 = [&](std::size_t at) {
        return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    };
    EXPECT_EQ(be32(16), 32);  // IHDR width
    EXPECT_EQ(be32(20), 32);  // IHDR height
    EXPECT_EQ(png[25], 6);    // colour type RGBA
}

}  // namespace
}  // namespace orvane::platform
