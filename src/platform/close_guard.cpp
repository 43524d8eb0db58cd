#include "platform/close_guard.hpp"

#include <chrono>

namespace orvane::platform {

namespace {

// How long the window waits for stopped conversions to end before it goes anyway.
constexpr auto kStopWait = std::chrono::seconds(20);
constexpr guint kPollMs = 50;

struct Guard {
    ShellWindow* window;
    RunningJobs* jobs;
    ConvertState* state;
    bool asking = false;
    bool closing = false;
    std::chrono::steady_clock::time_point stopped_at;
};

void close_now(Guard& guard) {
    guard.closing = true;
    if (GtkWindow* window = guard.window->window()) gtk_window_close(window);
}

gboolean wait_for_stopped(gpointer data) {
    auto& guard = *static_cast<Guard*>(data);
    const bool waited_long = std::chrono::steady_clock::now() - guard.stopped_at > kStopWait;
    if (!guard.jobs->ids().empty() && !waited_long) return G_SOURCE_CONTINUE;
    close_now(guard);
    return G_SOURCE_REMOVE;
}

void stop_and_close(Guard& guard) {
    for (const std::string& id : guard.jobs->ids()) cancel_file(*guard.state, id);
    guard.stopped_at = std::chrono::steady_clock::now();
    g_timeout_add(kPollMs, wait_for_stopped, &guard);
}

enum Answer { kKeepConverting = 1, kStopAndClose = 2 };

void on_answer(GtkDialog* dialog, gint response, gpointer data) {
    auto& guard = *static_cast<Guard*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    guard.asking = false;
    if (response == kStopAndClose) stop_and_close(guard);
}

void ask(Guard& guard, std::size_t running) {
    guard.asking = true;
    GtkWidget* dialog = gtk_message_dialog_new(guard.window->window(), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", close_question(running).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Close Orvane Tile Converter?");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                             "Their unfinished files are removed; nothing else is touched.");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Keep converting", kKeepConverting, "Stop and close", kStopAndClose,
                           nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kStopAndClose);
    g_signal_connect(dialog, "response", G_CALLBACK(on_answer), &guard);
    gtk_widget_show_all(dialog);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& guard = *static_cast<Guard*>(data);
    if (guard.closing) return FALSE;
    const std::size_t running = guard.jobs->ids().size();
    if (running == 0) return FALSE;
    if (!guard.asking) ask(guard, running);
    return TRUE;
}

}  // namespace

void RunningJobs::add(const std::string& id) {
    std::lock_guard hold(lock_);
    ids_.insert(id);
}

void RunningJobs::remove(const std::string& id) {
    std::lock_guard hold(lock_);
    if (auto it = ids_.find(id); it != ids_.end()) ids_.erase(it);
}

std::vector<std::string> RunningJobs::ids() const {
    std::lock_guard hold(lock_);
    return {ids_.begin(), ids_.end()};
}

std::string close_question(std::size_t running) {
    if (running == 1) return "1 conversion is running. Stop it and close?";
    return std::to_string(running) + " conversions are running. Stop them and close?";
}

void install_close_guard(ShellWindow& window, RunningJobs& jobs, ConvertState& state) {
    // Lives as long as the process: the window's signal may come at its very end.
    auto* guard = new Guard{&window, &jobs, &state};
    g_signal_connect(window.window(), "delete-event", G_CALLBACK(on_delete), guard);
}

}  // namespace orvane::platform
