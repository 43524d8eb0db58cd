#include "platform/asset_scheme.hpp"

#include <array>
#include <string>
#include <utility>

#include "base/ascii_case.hpp"
#include "config/embedded_assets.hpp"
#include "config/page_origin.hpp"

namespace orvane::platform {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kContentTypes{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
}};

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = std::string(config::kIndexPath);
    const auto* asset = config::find_embedded_asset(path);
    if (asset == nullptr) {
        fail(request, G_IO_ERROR_NOT_FOUND, "not found: " + path);
        return;
    }
    auto bytes = config::decompress_asset(*asset);
    if (!bytes) {
        fail(request, G_IO_ERROR_FAILED, bytes.error());
        return;
    }
    auto* text = new std::string(std::move(*bytes));
    GBytes* data = g_bytes_new_with_free_func(text->data(), text->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_content_type(response, std::string(content_type_for(path)).c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    auto slash = path.find_last_of('/');
    auto name = ascii_lower(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        std::string_view ext = std::string_view(name).substr(dot);
        for (const auto& [known, type] : kContentTypes) {
            if (known == ext) return type;
        }
    }
    return "application/octet-stream";
}

void register_asset_scheme(WebKitWebContext* context) {
    std::string scheme(config::kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orvane::platform
