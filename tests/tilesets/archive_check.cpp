#include "archive_check.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <nlohmann/json.hpp>

#include "tilesets/index_record.hpp"
#include "tilesets/precompressed.hpp"
#include "tilesets/open_zip.hpp"

namespace orvane::tilesets::testing {

namespace {

std::uint64_t le(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::string read_at(const std::filesystem::path& path, std::uint64_t offset, std::size_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::uint64_t key(const std::array<std::uint8_t, 16>& digest, int half) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | digest[half * 8 + i];
    return value;
}

std::string run_output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

}  // namespace

std::optional<LocalHeader> local_header(const std::filesystem::path& archive, std::uint64_t offset) {
    const std::string fixed = read_at(archive, offset, 30);
    if (fixed.size() < 30 || le(fixed, 0, 4) != 0x04034b50) return std::nullopt;
    LocalHeader h;
    h.flags = static_cast<std::uint16_t>(le(fixed, 6, 2));
    h.method = static_cast<std::uint16_t>(le(fixed, 8, 2));
    h.dos_time = static_cast<std::uint16_t>(le(fixed, 10, 2));
    h.dos_date = static_cast<std::uint16_t>(le(fixed, 12, 2));
    h.crc32 = static_cast<std::uint32_t>(le(fixed, 14, 4));
    h.compressed_size = le(fixed, 18, 4);
    h.uncompressed_size = le(fixed, 22, 4);
    const std::size_t name_length = le(fixed, 26, 2), extra_length = le(fixed, 28, 2);
    const std::string rest = read_at(archive, offset + 30, name_length + extra_length);
    h.name = rest.substr(0, name_length);
    for (std::size_t at = name_length; at + 4 <= rest.size();) {
        const std::uint64_t id = le(rest, at, 2), size = le(rest, at + 2, 2);
        if (id == 1 && size >= 16 && at + 4 + 16 <= rest.size()) {
            if (h.uncompressed_size == 0xFFFFFFFF) h.uncompressed_size = le(rest, at + 4, 8);
            if (h.compressed_size == 0xFFFFFFFF) h.compressed_size = le(rest, at + 12, 8);
        }
        at += 4 + size;
    }
    return h;
}

std::vector<std::string> check_3tz(const std::filesystem::path& path, const std::vector<std::string>& names,
                                   bool methods_by_name, bool fixed_times) {
    std::vector<std::string> found;
    auto archive = open_zip(path);
    EXPECT_TRUE(archive) << path << ": " << (archive ? "" : archive.error());
    if (!archive) return found;
    const auto& entries = archive->entries();
    for (const auto& entry : entries) found.push_back(entry.name);
    std::vector<std::string> expected = names;
    expected.push_back("@3dtilesIndex1@");
    EXPECT_EQ(found, expected) << path;
    if (found != expected) return found;

    const zip::Entry& index = entries.back();
    EXPECT_EQ(index.method, zip::method_stored);
    EXPECT_EQ(index.uncompressed_size, 24 * names.size());
    for (std::size_t e = 0; e + 1 < entries.size(); ++e) {
        EXPECT_LT(entries[e].local_header_offset, index.local_header_offset) << "the index comes last";
    }
    const std::string records = archive->read(index, 1u << 30).value_or("");
    EXPECT_EQ(records.size(), 24 * names.size()) << path;
    if (records.size() != 24 * names.size()) return found;
    std::vector<bool> seen(names.size(), false);
    std::pair<std::uint64_t, std::uint64_t> previous{0, 0};
    for (std::size_t r = 0; r < names.size(); ++r) {
        std::array<std::uint8_t, 16> digest{};
        std::copy_n(records.begin() + static_cast<long>(24 * r), 16, digest.begin());
        const std::uint64_t offset = le(records, 24 * r + 16, 8);
        const std::pair<std::uint64_t, std::uint64_t> sort_key{key(digest, 0), key(digest, 1)};
        EXPECT_LE(previous, sort_key) << "record " << r << " out of order";
        previous = sort_key;
        bool matched = false;
        for (std::size_t e = 0; e < names.size(); ++e) {
            if (!seen[e] && make_record(entries[e].name, 0).digest == digest &&
                entries[e].local_header_offset == offset) {
                seen[e] = matched = true;
                break;
            }
        }
        EXPECT_TRUE(matched) << "record " << r << " names no entry";
    }
    for (const auto& entry : entries) {
        auto header = local_header(path, entry.local_header_offset);
        EXPECT_TRUE(header) << entry.name;
        if (!header) continue;
        EXPECT_EQ(header->name, entry.name);
        EXPECT_EQ(header->flags & 0x0009, 0) << entry.name << ": no data descriptor, no encryption";
        EXPECT_EQ(header->method, entry.method) << entry.name;
        EXPECT_EQ(header->crc32, entry.crc32) << entry.name;
        EXPECT_EQ(header->compressed_size, entry.compressed_size) << entry.name;
        EXPECT_EQ(header->uncompressed_size, entry.uncompressed_size) << entry.name;
        EXPECT_EQ(entry.external_attributes >> 16, 0100644u) << entry.name;
        if (fixed_times || entry.name == "@3dtilesIndex1@") {
            EXPECT_EQ(entry.dos_date, 0x0021) << entry.name;
            EXPECT_EQ(entry.dos_time, 0) << entry.name;
        }
        if (methods_by_name && entry.name != "@3dtilesIndex1@") {
            EXPECT_EQ(entry.method, precompressed(entry.name) ? zip::method_stored : zip::method_deflated)
                << entry.name;
        }
    }
    return found;
}

std::vector<NamedSizes> peer_read(const std::vector<std::filesystem::path>& archives) {
    const std::string source = ORVANE_SOURCE_DIR;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string tools = (cache ? std::string(cache) : std::string(std::getenv("HOME")) + "/.cache") +
                              "/orvane-3d-tiles-tools";
    const std::string install = "bash '" + source + "/scripts/install_3d_tiles_tools.sh' '" + tools + "'";
    EXPECT_EQ(std::system(install.c_str()), 0) << "could not install the 3d-tiles-tools reader";
    std::string command = "node '" + source + "/tests/tilesets/read_3tz.cjs' '" + tools + "'";
    for (const auto& archive : archives) command += " '" + archive.string() + "'";
    std::istringstream lines(run_output(command));
    std::vector<NamedSizes> all;
    for (const auto& archive : archives) {
        std::string line;
        std::getline(lines, line);
        auto json = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(json.is_array()) << archive << ": the reader answered " << line;
        NamedSizes entries;
        if (json.is_array()) {
            for (const auto& item : json) entries.emplace_back(item[0].get<std::string>(), item[1].get<long long>());
        }
        std::ranges::sort(entries);
        all.push_back(std::move(entries));
    }
    return all;
}

}  // namespace orvane::tilesets::testing
