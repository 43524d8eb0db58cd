#pragma once
// The application's one window: a GTK window holding the web view that shows
// the interface, with the command bridge, page events, drops from other
// programs and the navigation rule wired in. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_identity.hpp"
#include "platform/command_router.hpp"
#include "platform/page_events.hpp"
#include "preview/user_paths.hpp"

namespace orvane::platform {

// Opens the display and names the program; fails when there is no display.
std::expected<void, std::string> start_toolkit(int* argc, char*** argv);

class ShellWindow {
public:
    // `router` must outlive the window; commands may be added to it later.
    ShellWindow(const config::WindowConfig& config, const CommandRouter& router);
    ~ShellWindow();
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }
    PageEvents& events() { return *events_; }
    // The files the user handed this window (drops, chooser answers) and
    // the outputs written for it: what a preview may read.
    preview::UserPaths& user_paths() { return user_paths_; }

    // Loads `address` and shows the window.
    // A script the page runs at document start, before its own (set before open).
    void add_start_script(const std::string& script);
    void open(const std::string& address);
    // Loads a page given as text, with `base` as its address (tests, benchmarks).
    void open_html(const std::string& html, const std::string& base);

    // Called each time a page has finished loading.
    void on_load_finished(std::function<void()> callback);

    void toggle_maximized();
    void toggle_devtools();

private:
    static gboolean on_command(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    static void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);

    const CommandRouter& router_;
    GtkWindow* window_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    preview::UserPaths user_paths_;
    std::unique_ptr<PageEvents> events_;
    std::vector<std::function<void()>> load_finished_;
};

}  // namespace orvane::platform
