#include "platform/navigation_policy.hpp"

#include <string>

#include "base/ascii_case.hpp"
#include "config/page_origin.hpp"

namespace orvane::platform {

namespace {

// "scheme://host:port" of an address, in lower case (GUri's scheme always
// is); empty when it has no host.
std::string origin_of(std::string_view address) {
    std::string text(address);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return {};
    std::string origin;
    const char* host = g_uri_get_host(uri);
    if (host != nullptr && *host != '\0') {
        origin = std::string(g_uri_get_scheme(uri)) + "://" + ascii_lower(host);
        int port = g_uri_get_port(uri);
        if (port > 0) origin += ":" + std::to_string(port);
    }
    g_uri_unref(uri);
    return origin;
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri == nullptr || !is_allowed_navigation(uri, config::ui_dev_url())) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;  // WebKit's default for everything else
}

}  // namespace

bool is_allowed_navigation(std::string_view address, std::string_view dev_url) {
    auto origin = origin_of(address);
    if (origin.empty()) return false;
    if (origin == config::kAssetOrigin) return true;
    return !dev_url.empty() && origin == origin_of(dev_url);
}

void install_navigation_policy(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr);
}

}  // namespace orvane::platform
