#include "base/app_handle.hpp"

#include <system_error>

namespace orvane {

std::filesystem::path current_executable() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe;
}

std::filesystem::path installed_resource_dir(const std::filesystem::path& executable) {
    return executable.parent_path().parent_path() / "share" / "orvane-tile-converter";
}

AppHandle::AppHandle()
    : locate_([] { return installed_resource_dir(current_executable()); }) {}

AppHandle::AppHandle(std::filesystem::path resource_dir)
    : locate_([dir = std::move(resource_dir)] { return dir; }) {}

std::filesystem::path AppHandle::resource_dir() const { return locate_(); }

}  // namespace orvane
