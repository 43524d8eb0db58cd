#include "inspect/special_file.hpp"

#include <sys/stat.h>

#include "base/final_component.hpp"

namespace orvane {

namespace {

const char* type_name(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

}  // namespace

std::optional<std::string> special_file_refusal(const std::string& path) {
    struct stat info{};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return std::nullopt;
    return "\u201C" + file_name(path) + "\u201D is " + type_name(info.st_mode) +
           ", not a file or a folder, so Orvane can't read it.";
}

}  // namespace orvane
