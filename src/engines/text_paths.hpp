#pragma once
// pmtiles reads its arguments as UTF-8 text and turns other bytes into
// U+FFFD, so a path whose bytes are not UTF-8 names another file there (or
// none). TextPaths gives such a path a UTF-8 spelling for the run: a link in
// a private temporary folder (mode 0700) leading to it, removed with the
// object. Paths that are UTF-8 already are given unchanged.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

class TextPaths {
public:
    TextPaths() = default;
    TextPaths(const TextPaths&) = delete;
    TextPaths& operator=(const TextPaths&) = delete;
    ~TextPaths();

    // `args` with every absolute path that is not UTF-8 (a whole argument,
    // or the value of an "--option=" argument) spelled through a link: a
    // link to its folder when its own name is UTF-8 (so that a file not yet
    // written can be named), else to the path itself. Fails with the reason
    // when a link cannot be made.
    std::expected<std::vector<std::string>, std::string> spelled(const std::vector<std::string>& args);

private:
    std::expected<std::string, std::string> spell(const std::string& path);

    std::filesystem::path folder_;
    int links_ = 0;
};

}  // namespace orvane
