#include "engines/text_paths.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>

#include "base/system_error.hpp"
#include "base/utf8.hpp"

namespace orvane {

namespace fs = std::filesystem;

namespace {

fs::path temporary_root() {
    const char* value = std::getenv("TMPDIR");
    if (value != nullptr && *value == '/' && is_valid_utf8(value)) return value;
    return "/tmp";
}

}  // namespace

TextPaths::~TextPaths() {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);  // the links, never what they lead to
}

std::expected<std::string, std::string> TextPaths::spell(const std::string& path) {
    if (folder_.empty()) {
        std::string pattern = (temporary_root() / "orvane-paths-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return std::unexpected("couldn't make a folder for the engine's paths: " + system_error_text(errno));
        }
        folder_ = pattern;
    }
    const fs::path original(path);
    const std::string name = original.filename().string();
    const bool by_folder = !name.empty() && is_valid_utf8(name);
    const fs::path link = folder_ / std::to_string(links_++);
    std::error_code error;
    fs::create_symlink(by_folder ? original.parent_path() : original, link, error);
    if (error) return std::unexpected("couldn't link the engine's path: " + error.message());
    return (by_folder ? link / name : link).string();
}

std::expected<std::vector<std::string>, std::string> TextPaths::spelled(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const std::string& arg : args) {
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::size_t at = equals == std::string::npos ? 0 : equals + 1;
        const std::string value = arg.substr(at);
        if (is_valid_utf8(value) || !value.starts_with('/')) {
            out.push_back(arg);
            continue;
        }
        auto spelled = spell(value);
        if (!spelled) return std::unexpected(spelled.error());
        out.push_back(arg.substr(0, at) + *spelled);
    }
    return out;
}

}  // namespace orvane
