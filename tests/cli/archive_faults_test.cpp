// Damaged and hostile tileset archives through the tool: exit status 1, the
// sentence naming the entry, and no .3tz left behind.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_support.hpp"
#include "support/temp_dir.hpp"

namespace orvane::cli_test {
namespace {

TEST_F(Cli, HostileTilesetArchivesFailNamingTheEntryAndLeaveNoArchive) {
    TempDir sources;
    const std::string program = R"PY(
import sys, zipfile
folder = sys.argv[1]
def make(name, members):
    with zipfile.ZipFile(folder + '/' + name, 'w') as z:
        for member, data, method in members:
            z.writestr(member, data, method)
tileset = b'{"asset":{"version":"1.0"},"root":{}}'
tile = b'tile content 0123456789 ' * 800
make('crc.zip', [('a.b3dm', tile, zipfile.ZIP_DEFLATED), ('tileset.json', tileset, zipfile.ZIP_STORED)])
data = bytearray(open(folder + '/crc.zip', 'rb').read())
data[14] ^= 1
at = data.find(b'PK\x01\x02')
data[at + 16] ^= 1
open(folder + '/crc.zip', 'wb').write(bytes(data))
make('names.zip', [('tileset.json', tileset, zipfile.ZIP_STORED), ('a\x01b.b3dm', tile, zipfile.ZIP_STORED)])
)PY";
    const std::string script = (sources.path() / "make.py").string();
    std::ofstream(script) << program;
    ASSERT_EQ(run("/usr/bin/python3", {script, sources.path().string()}).status, 0);
    const struct {
        const char* archive;
        std::string sentence;
    } cases[] = {
        {"crc.zip", "This archive is damaged: crc-32 mismatch in \u201Ca.b3dm\u201D. Re-zip the folder (or drop the "
                    "folder itself)."},
        {"names.zip", "\u201Ca\\x01b.b3dm\u201D has a name that isn't plain text (bytes that aren't UTF-8, or control "
                      "characters), so 3TZ readers can't find it. Rename it and re-zip the folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const ToolRun r = tool({"convert", (sources.path() / c.archive).string(), "--out", out.path().string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.sentence), std::string::npos) << r.err;
        EXPECT_TRUE(entries(out.path()).empty());
    }
}

}  // namespace
}  // namespace orvane::cli_test
