#include "zip/entry_options.hpp"

namespace orvane::zip {

std::expected<void, std::string> check_options(const EntryOptions& options) {
    if (options.method != method_stored && options.method != method_deflated)
        return std::unexpected("unsupported compression method " + std::to_string(options.method));
    if (options.method == method_deflated && (options.level < 1 || options.level > 9))
        return std::unexpected("deflate level out of range: " + std::to_string(options.level));
    return {};
}

}  // namespace orvane::zip
