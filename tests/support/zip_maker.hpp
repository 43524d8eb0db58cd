#pragma once
// ZIP archives for the tests, written by Python's zipfile: a writer that
// shares no code with the application's reader. A member may declare a false
// uncompressed size, patched into its headers after writing.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/step_runner.hpp"
#include "support/temp_dir.hpp"

namespace orvane::testing {

struct ZipMember {
    std::string name;
    std::string data;
    bool deflate = false;
    std::optional<std::uint64_t> declared_size = std::nullopt;  // a false uncompressed size
};

inline constexpr const char* kZipMakerScript = R"PY(
import json, struct, sys, zipfile
spec = json.load(open(sys.argv[1]))
out = spec["out"]
with zipfile.ZipFile(out, "w", allowZip64=True) as archive:
    for m in spec["members"]:
        method = zipfile.ZIP_DEFLATED if m["deflate"] else zipfile.ZIP_STORED
        info = zipfile.ZipInfo(m["name"], date_time=(2020, 1, 1, 0, 0, 0))
        info.compress_type = method
        with open(m["file"], "rb") as data:
            archive.writestr(info, data.read())
fakes = {m["name"].encode(): m["declared"] for m in spec["members"] if m["declared"] is not None}
if fakes:
    data = bytearray(open(out, "rb").read())
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        name_len, = struct.unpack_from("<H", data, at + 28)
        name = bytes(data[at + 46: at + 46 + name_len])
        if name in fakes:
            struct.pack_into("<I", data, at + 24, fakes[name])
            local, = struct.unpack_from("<I", data, at + 42)
            struct.pack_into("<I", data, local + 22, fakes[name])
        at = data.find(b"PK\x01\x02", at + 46)
    open(out, "wb").write(bytes(data))
)PY";

inline void write_zip(const std::filesystem::path& out, const std::vector<ZipMember>& members) {
    TempDir work;
    nlohmann::json spec = {{"out", out.string()}, {"members", nlohmann::json::array()}};
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::filesystem::path file = work.path() / std::to_string(i);
        std::ofstream(file, std::ios::binary) << members[i].data;
        nlohmann::json declared = nullptr;
        if (members[i].declared_size) declared = *members[i].declared_size;
        spec["members"].push_back({{"name", members[i].name},
                                   {"file", file.string()},
                                   {"deflate", members[i].deflate},
                                   {"declared", declared}});
    }
    const std::filesystem::path spec_file = work.path() / "spec.json";
    std::ofstream(spec_file) << spec.dump();
    auto done = run_capture("/usr/bin/python3", {"-c", kZipMakerScript, spec_file.string()}, {});
    if (!done) throw std::runtime_error("writing " + out.string() + " failed: " + done.error());
}

}  // namespace orvane::testing
