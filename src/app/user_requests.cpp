#include "app/user_requests.hpp"

#include <filesystem>

#include "app/records.hpp"

namespace orvane {

namespace fs = std::filesystem;

namespace {

std::string curly(const std::string& path) { return "\u201C" + path + "\u201D"; }

std::string not_given(const std::string& path, const char* action) {
    return std::string("this file was not dropped or chosen here, so it cannot be ") + action + ": " + curly(path);
}

std::optional<fs::path> canonical_folder(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error || !fs::is_directory(canonical, error)) return std::nullopt;
    return canonical;
}

// The folder the input lies in, as the page names it or as its links resolve,
// or one the user handed over.
bool output_folder_allowed(const preview::UserPaths& paths, const fs::path& input, const fs::path& canonical_input,
                           const std::string& output_dir) {
    const auto folder = canonical_folder(output_dir);
    if (!folder) return false;
    if (folder == canonical_folder(input.lexically_normal().parent_path())) return true;
    if (*folder == canonical_input.parent_path()) return true;
    return paths.find(output_dir).has_value();
}

}  // namespace

std::optional<std::string> inspect_refusal(const preview::UserPaths& paths, const nlohmann::ordered_json& args,
                                           std::string_view command) {
    auto path = decode_string_arg(args, command, "path");
    if (!path) return std::nullopt;
    if (!paths.find(*path)) return not_given(*path, "inspected");
    return std::nullopt;
}

std::optional<std::string> convert_refusal(const preview::UserPaths& paths, const nlohmann::ordered_json& args) {
    auto request = decode_convert_request(args, "convert_file");
    if (!request) return std::nullopt;
    const auto input = paths.find(request->inputPath);
    if (!input) return not_given(request->inputPath, "converted");
    if (!output_folder_allowed(paths, request->inputPath, *input, request->outputDir)) {
        return "the output can be written only next to the input or into a folder chosen here, not into " +
               curly(request->outputDir);
    }
    return std::nullopt;
}

}  // namespace orvane
