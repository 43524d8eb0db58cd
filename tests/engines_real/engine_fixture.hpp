#pragma once
// What the engine tests share: where the installed engines and the sample
// files are, a scratch folder per test, and small readers of engine output.

#include <filesystem>
#include <string>
#include <string_view>

#include "engines/engine_paths.hpp"

namespace orvane::engines_test {

std::filesystem::path resources();
std::filesystem::path shared_data(std::string_view relative);

// The installed engines, found under resources() as the application finds them.
std::filesystem::path gdal_tool(std::string_view name);
std::filesystem::path pmtiles_tool();

// The application's GDAL environment for the installed bundle, plus no
// .aux.xml side files, so reading a sample never writes beside it.
Envs gdal_env();

// A fresh folder whose name has a space in it, removed with all it holds.
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // A copy of a sample file in this folder, for tools that may write beside their input.
    std::filesystem::path copy_of(const std::filesystem::path& sample) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

}  // namespace orvane::engines_test
