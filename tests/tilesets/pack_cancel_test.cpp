// A cancel reaches the packing inside one large entry, not only between
// entries: while a big file is deflated, a big entry is copied raw, or read
// through to check it. Each source holds one entry of gigabytes (sparse on
// disk, so cheap to make) that would keep the packer busy for many seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "convert/in_process_stages.hpp"
#include "support/temp_dir.hpp"
#include "tileset_fixture.hpp"
#include "zip/zip_support.hpp"

namespace orvane::tilesets {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A zip holding tileset.json and big.b3dm written by hand: stored as a hole
// of `gigabytes` GB, or deflated zeros of that size (a few MB of blocks
// repeated). The big entry's CRC is left 0: it is cancelled long before a
// check could reach its end.
void big_zip(const fs::path& dir, const fs::path& out, bool deflated, int gigabytes) {
    const std::string program = R"PY(
import struct, sys, zlib
out, deflated, size = sys.argv[1], sys.argv[2] == '1', int(sys.argv[3]) << 30
tileset = b'{"asset":{"version":"1.0"},"root":{}}'
def local(name, method, crc, csize, usize):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc, csize, usize, len(name), 0) + name
def central(name, method, crc, csize, usize, offset):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0x21, crc, csize, usize,
                       len(name), 0, 0, 0, 0, 0, offset) + name
with open(out, 'wb') as f:
    records = []
    records.append(central(b'tileset.json', 0, zlib.crc32(tileset), len(tileset), len(tileset), f.tell()))
    f.write(local(b'tileset.json', 0, zlib.crc32(tileset), len(tileset), len(tileset)) + tileset)
    offset = f.tell()
    if deflated:
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        block = c.compress(bytes(64 << 20)) + c.flush(zlib.Z_FULL_FLUSH)
        data_size = len(block) * (size // (64 << 20)) + len(c.flush())
        f.write(local(b'big.b3dm', 8, 0, data_size, size))
        for _ in range(size // (64 << 20)):
            f.write(block)
        f.write(zlib.compressobj(6, zlib.DEFLATED, -15).flush())
        records.append(central(b'big.b3dm', 8, 0, data_size, size, offset))
    else:
        f.write(local(b'big.b3dm', 0, 0, size, size))
        f.seek(size, 1)
        records.append(central(b'big.b3dm', 0, 0, size, size, offset))
    start = f.tell()
    directory = b''.join(records)
    f.write(directory + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 2, 2, len(directory), start, 0))
)PY";
    auto made = orvane::testing::run_python(dir, program,
                                            orvane::testing::shell_quote(out.string()) + (deflated ? " 1 " : " 0 ") +
                                                std::to_string(gigabytes));
    if (made.status != 0) throw std::runtime_error(made.output);
}

TEST(PackCancel, EndsWithinASecondInsideOneLargeEntry) {
    TempDir tmp;
    const fs::path folder = tmp.path() / "site";
    testing::make_tree(folder, {"tileset.json"});
    {
        std::ofstream big(folder / "big.b3dm", std::ios::binary);
        big.seekp((3ll << 30) - 1);
        big.put('\0');
    }
    big_zip(tmp.path(), tmp.path() / "stored.zip", false, 3);
    big_zip(tmp.path(), tmp.path() / "deflated.zip", true, 3);
    const struct {
        const char* label;
        fs::path input;
    } cases[] = {
        {"a big file deflated from a folder", folder},
        {"a big stored entry copied raw", tmp.path() / "stored.zip"},
        {"a big deflated entry read through to check it", tmp.path() / "deflated.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<bool> cancel{false};
        std::atomic<bool> packing{false};
        std::expected<void, std::string> packed;
        Clock::time_point ended;
        std::thread worker([&] {
            packed = pack_tileset_stage(
                c.input.string(), "out.3tz", tmp.path() / "out.3tz",
                [&](const std::string& stage, double) {
                    if (stage == "Packing tiles") packing = true;
                },
                [&] { return cancel.load(); });
            ended = Clock::now();
        });
        while (!packing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto asked = Clock::now();
        cancel = true;
        worker.join();
        ASSERT_FALSE(packed);
        EXPECT_EQ(packed.error(), "cancelled");
        EXPECT_LT(std::chrono::duration<double>(ended - asked).count(), 1.0);
        fs::remove(tmp.path() / "out.3tz");
    }
}

}  // namespace
}  // namespace orvane::tilesets
