// What the window's page may inspect and convert: paths handed over by the
// user, with outputs next to the input or in a folder the user handed over.

#include "app/user_requests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

using namespace orvane;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

Json convert_args(const fs::path& input, const fs::path& output_dir) {
    return Json{{"req",
                 {{"id", "j"}, {"inputPath", input.string()}, {"kind", "geotiff"}, {"outputFormat", "cog"},
                  {"outputDir", output_dir.string()}, {"reproject", false}}}};
}

}  // namespace

TEST(UserRequests, InspectAndConvertOnlyWhatWasHandedOver) {
    TempDir dir;
    const fs::path d = dir.path();
    for (const char* folder : {"in", "chosen", "chosen/sub", "elsewhere", "site", "real"}) fs::create_directories(d / folder);
    for (const char* file : {"in/a.tif", "elsewhere/b.tif", "site/tileset.json", "real/c.tif"}) std::ofstream(d / file) << "x";
    fs::create_symlink(d / "real" / "c.tif", d / "in" / "link.tif");
    preview::UserPaths paths;
    paths.grant(d / "in" / "a.tif");
    paths.grant(d / "in" / "link.tif");
    paths.grant(d / "chosen");
    paths.grant(d / "site" / "tileset.json");  // stands for its folder

    const struct {
        fs::path input, output_dir;
        std::string refusal;  // "" when allowed
    } cases[] = {
        {d / "in/a.tif", d / "in", ""},                       // next to the input
        {d / "in/./a.tif", d / "in/", ""},
        {d / "in/a.tif", d / "chosen", ""},                   // a chosen folder
        {d / "in/a.tif", d / "chosen/sub", ""},               // inside it
        {d / "in/link.tif", d / "in", ""},                    // beside the link the user dropped
        {d / "in/link.tif", d / "real", ""},                  // beside the file it leads to
        {d / "site", d, ""},                                   // a dropped tileset.json's folder
        {d / "in/a.tif", d / "elsewhere", "output"},          // a folder never given
        {d / "in/a.tif", "/tmp", "output"},
        {d / "in/a.tif", d / "in/missing", "output"},
        {d / "elsewhere/b.tif", d / "chosen", "input"},       // never given
        {d / "in/../elsewhere/b.tif", d / "chosen", "input"},
        {"/etc/passwd", d / "chosen", "input"},
        {"in/a.tif", d / "in", "input"},                       // relative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.string() + " -> " + c.output_dir.string());
        const auto refused = convert_refusal(paths, convert_args(c.input, c.output_dir));
        const auto inspect = inspect_refusal(paths, Json{{"path", c.input.string()}});
        if (c.refusal.empty()) {
            EXPECT_EQ(refused, std::nullopt);
            EXPECT_EQ(inspect, std::nullopt);
        } else if (c.refusal == "input") {
            EXPECT_EQ(refused, "this file was not dropped or chosen here, so it cannot be converted: \u201C" +
                                   c.input.string() + "\u201D");
            EXPECT_EQ(inspect, "this file was not dropped or chosen here, so it cannot be inspected: \u201C" +
                                   c.input.string() + "\u201D");
        } else {
            EXPECT_EQ(refused, "the output can be written only next to the input or into a folder chosen here, "
                               "not into \u201C" + c.output_dir.string() + "\u201D");
        }
    }
    // Malformed arguments are left to the command's own decoder.
    EXPECT_EQ(convert_refusal(paths, Json{{"req", "x"}}), std::nullopt);
    EXPECT_EQ(inspect_refusal(paths, Json::object()), std::nullopt);
}
