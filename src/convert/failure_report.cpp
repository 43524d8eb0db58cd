#include "convert/failure_report.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "engines/failure_sentence.hpp"
#include "base/final_component.hpp"

namespace orvane {

namespace {

bool gone(const std::string& path) {
    struct stat info{};
    return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

std::optional<std::uint64_t> free_bytes(const std::string& folder) {
    struct statvfs info{};
    if (folder.empty() || folder.find('\0') != std::string::npos || ::statvfs(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// A merge's refusal begins with the member's file name, which keeps its own
// case; the engine's text, if any, is on the lines after it.
bool names_a_member(const ConvertRequest& request, const std::string& text) {
    if (!request.merge) return false;
    for (const std::string& member : request.merge->members) {
        if (text.starts_with(file_name(member) + " ")) return true;
    }
    return false;
}

}  // namespace

Failure conversion_failure(const ConvertRequest& request, const std::string& text) {
    if (names_a_member(request, text)) {
        Failure failure = failure_of_text(text);
        if (failure.detail.empty()) failure.detail = text;
        return failure;
    }
    const FailureFacts facts{file_name(request.inputPath), request.outputDir, free_bytes(request.outputDir),
                             gone(request.inputPath)};
    std::optional<std::string> sentence = failure_sentence(text, facts);
    if (!sentence) return {sentence_case(text), text};
    return {std::move(*sentence), text};
}

}  // namespace orvane
