#include "cli/validation_text.hpp"

namespace orvane::cli {

namespace {

constexpr std::string_view kDropHint = "If a .prj/.tfw file came with this image, drop it in too.";
constexpr std::string_view kOptionHint = "Pass --crs EPSG:n with the code of the system it was made in.";

}  // namespace

std::string validation_text(const Validation& validation) {
    std::string text = validation.message;
    if (validation.code != "no_crs") return text;
    if (const std::size_t at = text.find(kDropHint); at != std::string::npos) {
        text.replace(at, kDropHint.size(), kOptionHint);
    }
    return text;
}

}  // namespace orvane::cli
