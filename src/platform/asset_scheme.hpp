#pragma once
// Serves the embedded interface to the web view under the application's own
// URI scheme ("orvane://app/index.html"): each request's path is looked up in
// the embedded table and answered with the decompressed bytes.

#include <webkit2/webkit2.h>

#include <string_view>

namespace orvane::platform {

// The Content-Type for a file name, by extension; unknown ones are
// "application/octet-stream".
std::string_view content_type_for(std::string_view path);

// Registers the scheme on `context` (before any view of it loads) and marks
// it secure and CORS-enabled so that module scripts load from it.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace orvane::platform
