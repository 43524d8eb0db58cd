#include "pointcloud_support.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "engines/engine_paths.hpp"

namespace orvane::testing {

namespace fs = std::filesystem;

fs::path las_sample(const std::string& name) { return fs::path(ORVANE_SHARED_DATA) / "las" / name; }

AppHandle real_app() { return AppHandle(ORVANE_RESOURCES); }

bool have_py3d() {
    return fs::exists(py3d_python(real_app())) &&
           fs::exists(fs::path(ORVANE_RESOURCES) / "py" / "ov_pointcloud.py");
}

namespace {

std::fstream open_rw(const fs::path& file) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!io) throw std::runtime_error("cannot open " + file.string());
    return io;
}

template <typename T>
T read_le(std::fstream& io, std::uint64_t offset) {
    static_assert(std::endian::native == std::endian::little);
    T value{};
    io.seekg(static_cast<std::streamoff>(offset));
    io.read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

template <typename T>
void write_le(std::fstream& io, std::uint64_t offset, T value) {
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

void patch_double(const fs::path& file, std::uint64_t offset, double value) {
    auto io = open_rw(file);
    write_le(io, offset, value);
}

int rename_records(const fs::path& file, std::uint16_t from, std::uint16_t to) {
    auto io = open_rw(file);
    const auto header_size = read_le<std::uint16_t>(io, 94);
    const auto count = read_le<std::uint32_t>(io, 100);
    std::uint64_t at = header_size;
    int renamed = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // reserved (2), user id (16), record id (2), length after header (2), description (32)
        if (read_le<std::uint16_t>(io, at + 18) == from) {
            write_le(io, at + 18, to);
            ++renamed;
        }
        at += 54 + read_le<std::uint16_t>(io, at + 20);
    }
    return renamed;
}

}  // namespace orvane::testing
