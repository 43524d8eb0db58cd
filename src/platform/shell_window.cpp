#include "platform/shell_window.hpp"

#include <iostream>

#include "config/embedded_assets.hpp"
#include "platform/asset_scheme.hpp"
#include "platform/bridge_script.hpp"
#include "platform/drag_drop.hpp"
#include "platform/main_thread.hpp"
#include "platform/navigation_policy.hpp"

namespace orvane::platform {

std::expected<void, std::string> start_toolkit(int* argc, char*** argv) {
    std::string id(config::kApplicationId);
    g_set_prgname(id.c_str());
    g_set_application_name(std::string(config::kProductName).c_str());
    // The window draws nothing with OpenGL (the page is drawn on the CPU, see
    // the view's settings), so GTK and WebKit are told not to load and probe
    // the GL drivers at start: that alone took 200-400 ms before the first
    // frame. A value the user set is left alone.
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    if (!gtk_init_check(argc, argv)) {
        return std::unexpected("cannot open the window: no graphical display is available (is DISPLAY set?)");
    }
    return {};
}

namespace {

GdkPixbuf* window_icon() {
    auto png = config::window_icon_png();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GdkPixbuf* icon = nullptr;
    if (loader != nullptr && gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        icon = gdk_pixbuf_loader_get_pixbuf(loader);
        if (icon != nullptr) g_object_ref(icon);
    }
    if (loader != nullptr) g_object_unref(loader);
    return icon;
}

// One page call waiting for its answer. Answered exactly once, on the main
// thread; dropping it unanswered answers with an error.
class PendingCall {
public:
    PendingCall(WebKitScriptMessageReply* reply, JSCContext* context, PageEvents& events, std::string command)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          events_(events),
          command_(std::move(command)) {}

    ~PendingCall() {
        if (!answered_) answer(std::unexpected(command_ + ": the command ended without an answer"));
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }

    // Main thread. Events sent before the answer reach the page first.
    void answer(const CommandResult& result) {
        if (answered_) return;
        answered_ = true;
        events_.flush();
        if (!result) {
            webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
            return;
        }
        std::string text = result->dump(-1, ' ', false, Json::error_handler_t::replace);
        JSCValue* value = jsc_value_new_string(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    PageEvents& events_;
    std::string command_;
    bool answered_ = false;
};

// The page posts {"command": name, "args": {...}} as JSON text.
std::expected<std::pair<std::string, Json>, std::string> decode_message(JSCValue* value) {
    if (!jsc_value_is_string(value)) return std::unexpected("malformed command message: not a string");
    gchar* text = jsc_value_to_string(value);
    Json message = Json::parse(text, nullptr, false);
    g_free(text);
    if (message.is_discarded() || !message.is_object() || !message.contains("command") ||
        !message["command"].is_string()) {
        return std::unexpected("malformed command message: expected {\"command\": name, \"args\": {...}}");
    }
    Json args = message.contains("args") && !message["args"].is_null() ? message["args"] : Json::object();
    return std::pair{message["command"].get<std::string>(), std::move(args)};
}

}  // namespace

ShellWindow::ShellWindow(const config::WindowConfig& config, const CommandRouter& router) : router_(router) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, std::string(config.title).c_str());
    gtk_window_set_role(window_, std::string(config.label).c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (GdkPixbuf* icon = window_icon()) {
        gtk_window_set_icon(window_, icon);
        g_object_unref(icon);
    }
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Cleared when the window is destroyed (closed by the user).
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));

    // Ephemeral: the page keeps nothing on disk.
    context_ = webkit_web_context_new_ephemeral();
    register_asset_scheme(context_);

    content_ = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(
        std::string(bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
    std::string command_signal = "script-message-with-reply-received::" + std::string(kCommandHandler);
    std::string ready_signal = "script-message-received::" + std::string(kReadyHandler);
    g_signal_connect(content_, command_signal.c_str(), G_CALLBACK(on_command), this);
    g_signal_connect(content_, ready_signal.c_str(), G_CALLBACK(on_ready), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_, std::string(kCommandHandler).c_str(), nullptr);
    webkit_user_content_manager_register_script_message_handler(content_, std::string(kReadyHandler).c_str());

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content_, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The interface is a plain document: drawing it on the CPU shows the
    // first frame several hundred milliseconds sooner than setting up GL
    // composition, and leaves nothing to go wrong with graphics drivers.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    events_ = std::make_unique<PageEvents>(view_);
    install_navigation_policy(view_);
    install_drop_target(GTK_WIDGET(view_), *events_, &user_paths_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
}

ShellWindow::~ShellWindow() {
    // The view is still alive here (the page events hold it). Once the
    // window is gone, no signal of the view can reach this object or the
    // events that its drop target sends to; only then the events go.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_, this);
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_func(window_, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    events_.reset();
    g_object_unref(content_);
    g_object_unref(context_);
}

void ShellWindow::add_start_script(const std::string& text) {
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
}

void ShellWindow::open(const std::string& address) {
    webkit_web_view_load_uri(view_, address.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
}

void ShellWindow::open_html(const std::string& html, const std::string& base) {
    webkit_web_view_load_html(view_, html.c_str(), base.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
}

void ShellWindow::on_load_finished(std::function<void()> callback) { load_finished_.push_back(std::move(callback)); }

void ShellWindow::toggle_maximized() {
    if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
    } else {
        gtk_window_maximize(window_);
    }
}

void ShellWindow::toggle_devtools() {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector) != nullptr) {
        webkit_web_inspector_close(inspector);
    } else {
        webkit_web_inspector_show(inspector);
    }
}

gboolean ShellWindow::on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) {
    auto* self = static_cast<ShellWindow*>(data);
    auto message = decode_message(value);
    std::string command = message ? message->first : std::string("bridge");
    // The last reference may be dropped on a worker thread; the call itself
    // is always released (and, if unanswered, answered) on the main thread.
    std::shared_ptr<PendingCall> call(new PendingCall(reply, jsc_value_get_context(value), *self->events_, command),
                                      [](PendingCall* p) { run_on_main([p] { delete p; }); });
    if (!message) {
        call->answer(std::unexpected(message.error()));
        return TRUE;
    }
    // The answer may come from any thread; it is handed to the main loop.
    self->router_.dispatch(message->first, message->second, [call](CommandResult result) mutable {
        run_on_main([call = std::move(call), result = std::move(result)] { call->answer(result); });
    });
    return TRUE;
}

void ShellWindow::on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    static_cast<ShellWindow*>(data)->events_->set_ready(true);
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<ShellWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->events_->set_ready(false);
    if (event == WEBKIT_LOAD_FINISHED) {
        for (auto& callback : self->load_finished_) callback();
    }
}

gboolean ShellWindow::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    std::cerr << "orvane: the page's process ended ("
              << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory or terminated")
              << "); reloading the interface\n";
    webkit_web_view_reload(view);
    return FALSE;
}

}  // namespace orvane::platform
