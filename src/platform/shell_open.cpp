#include "platform/shell_open.hpp"

#include <gio/gio.h>

#include <memory>

namespace orvane::platform {

namespace {

// A host name as the browser will get it: GUri has already turned escapes
// and non-ASCII names into ASCII, so anything else (spaces, control
// characters) is no host name.
bool is_plain_host(const char* host) {
    if (host == nullptr || *host == '\0') return false;
    for (const char* c = host; *c != '\0'; ++c) {
        if (!g_ascii_isgraph(*c)) return false;
    }
    return true;
}

}  // namespace

std::expected<std::string, std::string> check_openable_address(std::string_view address) {
    std::string text(address);
    GError* error = nullptr;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
    if (uri == nullptr) {
        std::string reason = error->message;
        g_error_free(error);
        return std::unexpected("not a valid address: " + text + " (" + reason + ")");
    }
    std::string_view scheme = g_uri_get_scheme(uri);  // always lower case
    bool web = (scheme == "http" || scheme == "https") && is_plain_host(g_uri_get_host(uri));
    // The desktop is handed GUri's own spelling of the address (scheme in
    // lower case, unsafe characters escaped), not the page's text.
    gchar* normalised = web ? g_uri_to_string(uri) : nullptr;
    g_uri_unref(uri);
    if (!web) return std::unexpected("only http and https addresses can be opened: " + text);
    std::string result = normalised;
    g_free(normalised);
    return result;
}

namespace {

void launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CommandReply> reply(static_cast<CommandReply*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        (*reply)(Json(nullptr));
        return;
    }
    std::string reason = error->message;
    g_error_free(error);
    (*reply)(std::unexpected("could not open the address: " + reason));
}

}  // namespace

void open_address(std::string_view address, CommandReply reply) {
    auto allowed = check_openable_address(address);
    if (!allowed) {
        reply(std::unexpected(allowed.error()));
        return;
    }
    g_app_info_launch_default_for_uri_async(allowed->c_str(), nullptr, nullptr, launched,
                                            new CommandReply(std::move(reply)));
}

}  // namespace orvane::platform
