#include "app/settings_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/path_text.hpp"
#include "base/system_error.hpp"
#include "base/unique_fd.hpp"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Larger than any file of these few choices: anything bigger is not ours.
constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

bool known_theme(const nlohmann::json& value) {
    return value.is_string() && (value == "light" || value == "dark");
}

nlohmann::json known_choices(const nlohmann::json& document) {
    nlohmann::json choices = nlohmann::json::object();
    if (!document.is_object()) return choices;
    if (auto it = document.find("theme"); it != document.end() && known_theme(*it)) choices["theme"] = *it;
    if (auto it = document.find("outputDir"); it != document.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        choices["outputDir"] = *it;
    }
    return choices;
}

std::expected<void, std::string> write_all(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(system_error_text(errno));
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return std::unexpected(system_error_text(errno));
    return {};
}

}  // namespace

fs::path settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = fs::path(home) / ".config";
    } else {
        return {};
    }
    return base / "orvane-tile-converter" / "settings.json";
}

nlohmann::json read_settings(const fs::path& file) {
    std::error_code error;
    if (file.empty() || !fs::is_regular_file(file, error) || fs::file_size(file, error) > kMaxSettingsBytes || error) {
        return nlohmann::json::object();
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return known_choices(nlohmann::json::parse(text.str(), nullptr, false));
}

std::expected<void, std::string> update_settings(const fs::path& file, const nlohmann::json& change) {
    if (file.empty()) return std::unexpected("there is no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)");
    nlohmann::json choices = read_settings(file);
    for (const char* key : {"theme", "outputDir"}) {
        if (!change.contains(key)) continue;
        if (change[key].is_null()) choices.erase(key);
        else choices[key] = change[key];
    }
    choices = known_choices(choices);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return std::unexpected("couldn't make the settings folder " + path_text(file.parent_path()) + ": " + error.message());
    std::string temp = (file.parent_path() / ".settings.json.XXXXXX").string();
    UniqueFd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) return std::unexpected("couldn't write the settings: " + system_error_text(errno));
    auto written = write_all(fd.get(), choices.dump(2) + "\n");
    if (written && ::rename(temp.c_str(), file.c_str()) != 0) written = std::unexpected(system_error_text(errno));
    if (!written) {
        ::unlink(temp.c_str());
        return std::unexpected("couldn't write the settings: " + written.error());
    }
    return {};
}

}  // namespace orvane
