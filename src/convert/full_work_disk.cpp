#include "convert/full_work_disk.hpp"

#include <sys/statvfs.h>

#include <cstdint>

#include "base/path_text.hpp"
#include "engines/failure_sentence.hpp"

namespace orvane {

std::unexpected<std::string> failure_in_work(const std::string& error, const std::filesystem::path& work,
                                             const std::string& what) {
    struct statvfs disk{};
    if (error == "cancelled" || ::statvfs(work.c_str(), &disk) != 0) return std::unexpected(error);
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free >= kNearlyFullBytes) return std::unexpected(error);
    return std::unexpected(error + " (no space left on device for " + what + " in " + path_text(work) + ")");
}

}  // namespace orvane
