#include "platform/dialogs.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace orvane::platform {

namespace {

// Optional argument of a given JSON type; a present value of another type is
// the caller's mistake and is reported by name.
template <typename T>
T optional_arg(const Json& args, const char* key, T fallback, Json::value_t type, const char* type_name) {
    if (!args.is_object() || !args.contains(key) || args[key].is_null()) return fallback;
    if (args[key].type() != type) {
        throw std::invalid_argument(std::string("argument ") + key + " must be " + type_name);
    }
    return args[key].get<T>();
}

std::string string_arg(const Json& args, const char* key, std::string fallback = {}) {
    return optional_arg<std::string>(args, key, std::move(fallback), Json::value_t::string, "a string");
}

bool bool_arg(const Json& args, const char* key) {
    return optional_arg<bool>(args, key, false, Json::value_t::boolean, "a boolean");
}

// "*.tif" matching any letter case: GTK's patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(g_ascii_tolower(c));
            pattern += static_cast<char>(g_ascii_toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const Json& args) {
    if (!args.is_object() || !args.contains("filters") || args["filters"].is_null()) return;
    const Json& filters = args["filters"];
    if (!filters.is_array()) throw std::invalid_argument("argument filters must be an array");
    for (const auto& item : filters) {
        if (!item.is_object() || !item.contains("extensions") || !item["extensions"].is_array() ||
            (item.contains("name") && !item["name"].is_string())) {
            throw std::invalid_argument("each filter needs a name and a list of extensions");
        }
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, item.value("name", std::string("Files")).c_str());
        for (const auto& extension : item["extensions"]) {
            if (!extension.is_string()) {
                g_object_unref(g_object_ref_sink(filter));
                throw std::invalid_argument("filter extensions must be strings");
            }
            std::string ext = extension.get<std::string>();
            if (ext == "*") {
                gtk_file_filter_add_pattern(filter, "*");
            } else {
                if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
                gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

struct PendingChooser {
    CommandReply reply;
    bool many;  // answer a list (open) or one path (save)
};

Json chosen_paths(GtkFileChooser* chooser, bool many) {
    GSList* files = gtk_file_chooser_get_files(chooser);
    Json paths = Json::array();
    for (GSList* f = files; f != nullptr; f = f->next) {
        gchar* path = g_file_get_path(G_FILE(f->data));
        if (path != nullptr) paths.push_back(path);
        g_free(path);
    }
    g_slist_free_full(files, g_object_unref);
    if (many) return paths.empty() ? Json(nullptr) : paths;
    return paths.empty() ? Json(nullptr) : paths.front();
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
    Json answer = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog), pending->many) : Json(nullptr);
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    pending->reply(std::move(answer));
}

void show_chooser(GtkFileChooserNative* chooser, CommandReply reply, bool many) {
    auto* pending = new PendingChooser{std::move(reply), many};
    g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// A chooser whose set-up failed is released before the error is answered.
template <typename Setup>
void set_up_or_fail(GtkFileChooserNative* chooser, Setup setup) {
    try {
        setup();
    } catch (...) {
        g_object_unref(chooser);
        throw;
    }
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const Json& args, CommandReply reply) {
    bool directory = bool_arg(args, "directory");
    bool multiple = bool_arg(args, "multiple");
    std::string title = string_arg(args, "title", directory ? "Choose folders" : "Choose files");
    // The folder the chooser opens in, when it is an existing one.
    std::string start = string_arg(args, "defaultPath");
    if (!g_path_is_absolute(start.c_str()) || !g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) start.clear();
    auto action = directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    set_up_or_fail(chooser, [&] {
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
        gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
        if (!start.empty()) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
        } else if (directory) {
            // A folder chooser opened on "Recent" shows files, not folders.
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
        }
        if (!directory) add_filters(GTK_FILE_CHOOSER(chooser), args);
    });
    show_chooser(chooser, std::move(reply), true);
}

void show_save_dialog(GtkWindow* parent, const Json& args, CommandReply reply) {
    std::string title = string_arg(args, "title", "Save");
    std::string default_path = string_arg(args, "defaultPath");
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    set_up_or_fail(chooser, [&] {
        auto* file_chooser = GTK_FILE_CHOOSER(chooser);
        gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
        add_filters(file_chooser, args);
        if (!default_path.empty()) {
            gchar* dir = g_path_get_dirname(default_path.c_str());
            gchar* name = g_path_get_basename(default_path.c_str());
            if (g_path_is_absolute(default_path.c_str())) gtk_file_chooser_set_current_folder(file_chooser, dir);
            gtk_file_chooser_set_current_name(file_chooser, name);
            g_free(dir);
            g_free(name);
        }
    });
    show_chooser(chooser, std::move(reply), false);
}

namespace {

GtkMessageType message_type(const std::string& kind) {
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    if (kind == "info" || kind.empty()) return GTK_MESSAGE_INFO;
    throw std::invalid_argument("argument kind must be \"info\", \"warning\" or \"error\"");
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
    std::unique_ptr<CommandReply> reply(static_cast<CommandReply*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*reply)(Json(nullptr));
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const Json& args, CommandReply reply) {
    if (!args.is_object() || !args.contains("message") || !args["message"].is_string()) {
        throw std::invalid_argument("argument message must be a string");
    }
    std::string message = args["message"].get<std::string>();
    std::string title = string_arg(args, "title");
    GtkMessageType type = message_type(string_arg(args, "kind"));
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               GTK_BUTTONS_OK, "%s", title.empty() ? message.c_str() : title.c_str());
    if (!title.empty()) {
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new CommandReply(std::move(reply)));
    gtk_widget_show(dialog);
}

}  // namespace orvane::platform
