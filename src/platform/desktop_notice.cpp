#include "platform/desktop_notice.hpp"

#include <gio/gio.h>

#include "config/app_identity.hpp"

namespace orvane::platform {

namespace {

// Registered on first use and kept for the life of the process; not the
// primary instance of anything, only the sender of notifications.
GApplication* notifying_application(std::string& failure) {
    static GApplication* application = nullptr;
    static std::string registration_failure;
    if (application == nullptr && registration_failure.empty()) {
        GApplication* made = g_application_new(std::string(config::kApplicationId).c_str(), G_APPLICATION_NON_UNIQUE);
        GError* error = nullptr;
        if (g_application_register(made, nullptr, &error)) {
            application = made;
        } else {
            registration_failure = error != nullptr ? error->message : "the session bus is not reachable";
            if (error != nullptr) g_error_free(error);
            g_object_unref(made);
        }
    }
    failure = registration_failure;
    return application;
}

}  // namespace

std::expected<void, std::string> send_desktop_notice(const std::string& title, const std::string& body) {
    std::string failure;
    GApplication* application = notifying_application(failure);
    if (application == nullptr) return std::unexpected("couldn't send the notification: " + failure);
    GNotification* notice = g_notification_new(title.c_str());
    g_notification_set_body(notice, body.c_str());
    g_application_send_notification(application, "batch-ended", notice);
    g_object_unref(notice);
    return {};
}

}  // namespace orvane::platform
