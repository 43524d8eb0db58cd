#pragma once
// Independent checks of an archive: Python's zipfile (testzip, listing and a
// look at every local header), Debian's unzip -t and libzip's ziptool with
// its consistency check.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "zip_support.hpp"

namespace orvane::testing {

inline const char* python_check_program = R"(
import json, struct, sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path) as z, open(path, 'rb') as f:
    bad = z.testzip() if len(sys.argv) < 3 else None
    entries = []
    for i in z.infolist():
        f.seek(i.header_offset)
        h = f.read(30)
        sig, ver, flags, method, t, d, crc, csize, usize, nlen, elen = struct.unpack('<IHHHHHIIIHH', h)
        f.read(nlen)
        extra = f.read(elen)
        if usize == 0xFFFFFFFF or csize == 0xFFFFFFFF:
            eid, esize, usize, csize = struct.unpack('<HHQQ', extra[:20])
        local_ok = (sig == 0x04034b50 and not flags & 8 and crc == i.CRC and usize == i.file_size
                    and csize == i.compress_size and method == i.compress_type)
        entries.append({'name': i.filename, 'flags': i.flag_bits, 'date_time': list(i.date_time),
                        'mode': i.external_attr >> 16, 'crc': i.CRC, 'size': i.file_size,
                        'method': i.compress_type, 'offset': i.header_offset, 'local_ok': local_ok})
    print(json.dumps({'bad': bad, 'entries': entries}))
)";

// Python's view of the archive; `skip_data` leaves out testzip (for huge archives).
inline nlohmann::json python_view(const std::filesystem::path& dir, const std::filesystem::path& archive,
                                  bool skip_data = false) {
    auto result = run_python(dir, python_check_program, shell_quote(archive.string()) + (skip_data ? " skip" : ""));
    if (result.status != 0) {
        ADD_FAILURE() << "python zipfile: " << result.output;
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(result.output);
}

// unzip -t and ziptool -c agree that the archive is sound.
inline void expect_tools_accept(const std::filesystem::path& archive) {
    auto unzip = run_command("unzip -tqq " + shell_quote(archive.string()));
    EXPECT_EQ(unzip.status, 0) << "unzip -t: " << unzip.output;
    auto ziptool = run_command("ziptool -c " + shell_quote(archive.string()) + " get_num_entries 0");
    EXPECT_EQ(ziptool.status, 0) << "ziptool -c: " << ziptool.output;
}

}  // namespace orvane::testing
