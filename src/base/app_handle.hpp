#pragma once
// The application handle: what every command needs to know about the running
// application. Today that is only where its read-only resources live.

#include <filesystem>
#include <functional>

namespace orvane {

class AppHandle {
public:
    // Resources found by the installation rule relative to the running executable.
    AppHandle();
    // Resources at a fixed folder (tests, and tools that ship their own folder).
    explicit AppHandle(std::filesystem::path resource_dir);

    // Asked anew on every call; nothing downstream caches it.
    std::filesystem::path resource_dir() const;

private:
    std::function<std::filesystem::path()> locate_;
};

// The one rule for where resources are: <dir of executable>/../share/orvane-tile-converter.
// A build tree lays out bin/ and share/ the same way as an installation does.
std::filesystem::path installed_resource_dir(const std::filesystem::path& executable);

// Absolute path of the running executable (/proc/self/exe).
std::filesystem::path current_executable();

}  // namespace orvane
