#include "platform/show_in_folder.hpp"

#include <gio/gio.h>

#include <memory>

namespace orvane::platform {

namespace {

constexpr int kCallTimeoutMs = 5000;

struct Request {
    std::string path;
    ShownReply done;
};

std::string take_message(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

void on_folder_opened(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        request->done({});
    } else {
        request->done(std::unexpected("couldn't open the folder: " + take_message(error)));
    }
}

void open_folder(std::unique_ptr<Request> request) {
    gchar* folder = g_path_get_dirname(request->path.c_str());
    gchar* uri = g_filename_to_uri(folder, nullptr, nullptr);
    g_free(folder);
    if (uri == nullptr) {
        request->done(std::unexpected("couldn't open the folder of " + request->path));
        return;
    }
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, on_folder_opened, request.release());
    g_free(uri);
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (answer != nullptr) {
        g_variant_unref(answer);
        request->done({});
        return;
    }
    g_error_free(error);
    open_folder(std::move(request));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    gchar* uri = g_filename_to_uri(request->path.c_str(), nullptr, nullptr);
    if (bus == nullptr || uri == nullptr) {
        if (error != nullptr) g_error_free(error);
        g_free(uri);
        if (bus != nullptr) g_object_unref(bus);
        open_folder(std::move(request));
        return;
    }
    const gchar* uris[] = {uri, nullptr};
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_shown, request.release());
    g_free(uri);
    g_object_unref(bus);
}

}  // namespace

void show_in_folder(const std::string& path, ShownReply done) {
    auto request = std::make_unique<Request>(Request{path, std::move(done)});
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, request.release());
}

}  // namespace orvane::platform
