#include "engine_fixture.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/app_handle.hpp"

namespace orvane::engines_test {

std::filesystem::path resources() { return ORVANE_RESOURCES; }

std::filesystem::path shared_data(std::string_view relative) {
    return std::filesystem::path(ORVANE_SHARED_DATA) / relative;
}

std::filesystem::path gdal_tool(std::string_view name) { return gdal_bin(AppHandle(resources()), name); }

std::filesystem::path pmtiles_tool() { return pmtiles_bin(AppHandle(resources())); }

Envs gdal_env() {
    Envs envs = gdal_envs(AppHandle(resources()));
    envs.emplace_back("GDAL_PAM_ENABLED", "NO");
    return envs;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane engines XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    }
    path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::copy_of(const std::filesystem::path& sample) const {
    const std::filesystem::path copy = path_ / sample.filename();
    std::filesystem::copy_file(sample, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return copy;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace orvane::engines_test
