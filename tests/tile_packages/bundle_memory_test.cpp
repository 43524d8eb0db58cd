// A deflated bundle that inflates to far more than the memory it is read
// with: its one tile, at the end, is found by streaming the inflate, so the
// reader holds the tile, not the bundle; a stored bundle of a gigabyte
// (a hole in the file) is read at its tile's range. Run in a child whose
// address space is capped. A cancellation is seen inside the bundle, between the pieces
// of its inflate.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "engines/step_runner.hpp"
#include "support/conf_xml.hpp"
#include "support/temp_dir.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace orvane::tile_packages {
namespace {

namespace fs = std::filesystem;

// A .tpk whose level-2 bundle holds `zeros` bytes of nothing, then one PNG
// tile; its index points at that tile. Written by Python's zipfile, the
// bundle deflated as it streams.
constexpr const char* kMaker = R"PY(
import struct, sys, zipfile
out, conf, zeros = sys.argv[1], open(sys.argv[2], "rb").read(), int(sys.argv[3])
tile = b"\x89PNG\r\n\x1a\n" + b"the one tile"
offset = 60 + zeros
index = bytearray(16 + 5 * 128 * 128)
index[16:21] = offset.to_bytes(5, "little")
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, allowZip64=True) as z:
    z.writestr("Layers/conf.xml", conf)
    z.writestr("Layers/_alllayers/L02/R0000C0000.bundlx", bytes(index))
    info = zipfile.ZipInfo("Layers/_alllayers/L02/R0000C0000.bundle")
    info.compress_type = zipfile.ZIP_DEFLATED
    with z.open(info, "w", force_zip64=True) as f:
        f.write(bytes(60))
        chunk = bytes(1 << 24)
        left = zeros
        while left > 0:
            f.write(chunk[: min(left, len(chunk))])
            left -= len(chunk)
        f.write(struct.pack("<I", len(tile)) + tile)
)PY";

// The same with the bundle stored, written by hand so that its gigabyte of
// zeros is a hole in the file: a stored bundle is read at its tiles' ranges.
constexpr const char* kSparseMaker = R"PY(
import struct, sys, zlib
out, conf, zeros = sys.argv[1], open(sys.argv[2], "rb").read(), int(sys.argv[3])
tile = b"\x89PNG\r\n\x1a\n" + b"the one tile"
index = bytearray(16 + 5 * 128 * 128)
index[16:21] = (60 + zeros).to_bytes(5, "little")
tail = struct.pack("<I", len(tile)) + tile
size = 60 + zeros + len(tail)
crc = zlib.crc32(bytes(60))
chunk = bytes(1 << 24)
left = zeros
while left > 0:
    crc = zlib.crc32(chunk[: min(left, len(chunk))], crc)
    left -= len(chunk)
crc = zlib.crc32(tail, crc)
members = [("Layers/conf.xml", conf, zlib.crc32(conf), len(conf)),
           ("Layers/_alllayers/L02/R0000C0000.bundlx", bytes(index), zlib.crc32(index), len(index)),
           ("Layers/_alllayers/L02/R0000C0000.bundle", None, crc, size)]
central = b""
with open(out, "wb") as f:
    for name, data, crc, length in members:
        offset = f.tell()
        raw = name.encode()
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, length, length, len(raw), 0) + raw)
        if data is None:
            f.write(bytes(60))
            f.seek(zeros, 1)
            f.write(tail)
        else:
            f.write(data)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0x21, crc, length, length,
                               len(raw), 0, 0, 0, 0, 0, offset) + raw
    start = f.tell()
    f.write(central)
    f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 3, 3, len(central), start, 0))
)PY";

std::uint64_t address_space_now() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

class BundleMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const fs::path conf = dir_->path() / "conf.xml";
        std::ofstream(conf) << testing::conf_xml({});
        made_ = run_capture("/usr/bin/python3",
                            {"-c", kMaker, package().string(), conf.string(), std::to_string(kZeros)}, {});
        if (made_) {
            made_ = run_capture("/usr/bin/python3", {"-c", kSparseMaker, stored_package().string(), conf.string(),
                                                     std::to_string(kStoredZeros)},
                                {});
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override { ASSERT_TRUE(made_) << made_.error(); }

    static constexpr std::uint64_t kZeros = std::uint64_t{768} << 20;
    static constexpr std::uint64_t kStoredZeros = std::uint64_t{1} << 30;
    static fs::path package() { return dir_->path() / "large.tpk"; }
    static fs::path stored_package() { return dir_->path() / "sparse.tpk"; }
    static fs::path output() { return dir_->path() / "out.mbtiles"; }
    static inline std::unique_ptr<TempDir> dir_;
    static inline std::expected<std::string, std::string> made_;
};

TEST_F(BundleMemory, DeflatedAndStoredBundlesAreReadWithinLessMemoryThanTheyHold) {
    for (const fs::path& input : {package(), stored_package()}) {
        SCOPED_TRACE(input.filename().string());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // What the process holds now, and 192 MiB more: far less than either bundle.
            const rlimit cap{address_space_now() + (std::uint64_t{192} << 20),
                             address_space_now() + (std::uint64_t{192} << 20)};
            ::setrlimit(RLIMIT_AS, &cap);
            auto report = to_mbtiles(input.string(), output(), [](double) {}, [] { return false; });
            ::_exit(report && report->tiles == 1 ? 0 : report ? 2 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the conversion failed; 2: it found no tile";
    }
}

// Asked before the bundle, then once per 64 KiB piece: the third answer
// "yes" ends the read at once, not after the bundle's 768 MiB.
TEST_F(BundleMemory, ACancellationIsSeenWhileTheBundleInflates) {
    int asked = 0;
    auto report = to_mbtiles(package().string(), output(), [](double) {}, [&] { return ++asked >= 3; });
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "cancelled");
    EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace orvane::tile_packages
