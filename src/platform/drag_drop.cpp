/*
 * Turns a widget's GTK drag signals into page events. The first motion of a drag and the drop each
 * queue a request and ask GTK for the URI list; when the data arrives, the oldest request tells
 * whether it becomes an "enter" or a "drop". Later motions and leaves carry no paths, so they are
 * sent without asking. The handlers and the leave timer share one DropTarget, which holds that
 * queue and whether a drag is inside.
 */
#include "platform/drag_drop.hpp"

#include <deque>

namespace orvane::platform {

namespace {

// "file://server/x" names a file on another machine: its path is not the
// same file here.
bool is_this_machine(const gchar* host) {
    return host == nullptr || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0 ||
           g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

// Local paths of the file: URIs in a drop; other URIs are left out.
std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const auto& uri : uris) {
        gchar* host = nullptr;
        gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
        if (path != nullptr && is_this_machine(host)) paths.emplace_back(path);  // else not a local file
        g_free(path);
        g_free(host);
    }
    return paths;
}

}  // namespace

void deliver_drag_drop(EventSink& sink, std::string_view type, const std::vector<std::string>& uris,
                       preview::UserPaths* granted) {
    nlohmann::ordered_json payload;
    payload["type"] = std::string(type);
    // Set even when nothing is added, so that "over" and "leave" carry an empty array rather than
    // lack the key.
    payload["paths"] = nlohmann::ordered_json::array();
    if (type == "enter" || type == "drop") {
        for (auto& path : paths_from_uris(uris)) {
            // Hovering grants nothing. The grant comes before the move below empties the path, and
            // before the page hears of the drop and can ask for the file.
            if (granted != nullptr && type == "drop") granted->grant(path);
            payload["paths"].push_back(std::move(path));
        }
    }
    sink.deliver(kDragDropEvent, payload);
}

namespace {

// GTK sends "drag-leave" just before "drag-drop"; a leave is only real when no
// drop or motion follows within this time.
constexpr guint kLeaveDelayMs = 60;

enum class Request { enter, drop };

struct DropTarget {
    EventSink* sink = nullptr;
    preview::UserPaths* granted = nullptr;
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    bool inside = false;
    guint leave_timer = 0;
    std::deque<Request> requests;  // data asked for, in order

    // The timer holds a bare pointer to this object, so it must not outlive it.
    ~DropTarget() { cancel_leave(); }

    void cancel_leave() {
        if (leave_timer != 0) g_source_remove(leave_timer);
        leave_timer = 0;
    }
};

bool offers_uri_list(DropTarget& target, GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) return false;  // a drag inside the page
    for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == target.uri_list) return true;
    }
    return false;
}

std::vector<std::string> uris_of(GtkSelectionData* data) {
    std::vector<std::string> uris;
    gchar** list = gtk_selection_data_get_uris(data);
    for (gchar** u = list; u != nullptr && *u != nullptr; ++u) uris.emplace_back(*u);
    g_strfreev(list);
    return uris;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto& target = *static_cast<DropTarget*>(data);
    if (!offers_uri_list(target, context)) return FALSE;
    target.cancel_leave();
    if (!target.inside) {
        target.inside = true;
        // The kind is queued because the data arrives later, in on_data, which has no other way to
        // tell an enter from a drop.
        target.requests.push_back(Request::enter);
        gtk_drag_get_data(widget, context, target.uri_list, time);
    } else {
        deliver_drag_drop(*target.sink, "over", {});
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean fire_leave(gpointer data) {
    auto& target = *static_cast<DropTarget*>(data);
    // Returning G_SOURCE_REMOVE ends this timer, so its id is forgotten first; cancel_leave would
    // otherwise try to remove a source that is gone.
    target.leave_timer = 0;
    if (target.inside) {
        target.inside = false;
        deliver_drag_drop(*target.sink, "leave", {});
    }
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto& target = *static_cast<DropTarget*>(data);
    if (!target.inside || !offers_uri_list(target, context)) return;
    // This signal has no return value to mark it handled, so the emission is stopped by hand to
    // keep it from WebKit's own handler.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    target.cancel_leave();
    target.leave_timer = g_timeout_add(kLeaveDelayMs, fire_leave, &target);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto& target = *static_cast<DropTarget*>(data);
    if (!offers_uri_list(target, context)) return FALSE;
    // Cancels the leave that GTK sent just before this drop, so the page does not get "leave"
    // ahead of "drop".
    target.cancel_leave();
    target.requests.push_back(Request::drop);
    gtk_drag_get_data(widget, context, target.uri_list, time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    auto& target = *static_cast<DropTarget*>(data);
    if (target.requests.empty()) return;  // WebKit's own request
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    Request request = target.requests.front();
    target.requests.pop_front();
    auto uris = uris_of(selection);
    if (request == Request::enter) {
        deliver_drag_drop(*target.sink, "enter", uris);
        return;
    }
    // The drag ends here without a "leave"; clearing this makes the next drag start with "enter"
    // again.
    target.inside = false;
    deliver_drag_drop(*target.sink, "drop", uris, target.granted);
    // Tells the source the drop is over: successful if there was at least one URI, and with FALSE
    // so that it does not delete its originals.
    gtk_drag_finish(context, !uris.empty(), FALSE, time);
}

}  // namespace

void install_drop_target(GtkWidget* view, EventSink& sink, preview::UserPaths* granted) {
    auto* target = new DropTarget;
    target->sink = &sink;
    target->granted = granted;
    // The view owns the target and deletes it. Install once per view: a second call under this key
    // would delete the first target while its handlers still point to it. The sink is not owned
    // and must outlive its use by the handlers and the timer.
    g_object_set_data_full(G_OBJECT(view), "orvane-drop-target", target,
                           [](gpointer p) { delete static_cast<DropTarget*>(p); });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), target);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), target);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), target);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), target);
}

}  // namespace orvane::platform
