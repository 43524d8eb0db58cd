#include "platform/dialogs.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records.hpp"

namespace orvane::platform {

namespace {

using Refusal = std::unexpected<std::string>;

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// The optional `filters` argument, [{name?, extensions}], read whole before
// any chooser exists.
std::expected<std::vector<FileFilter>, std::string> decode_filters(const Json& args, std::string_view command) {
    std::vector<FileFilter> decoded;
    if (!args.is_object() || !args.contains("filters") || args["filters"].is_null()) return decoded;
    const Json& filters = args["filters"];
    if (!filters.is_array()) {
        return Refusal(invalid_args("filters", command) + "invalid type: expected an array or null, found " +
                       std::string(json_type_name(filters)));
    }
    for (const auto& item : filters) {
        if (!item.is_object() || !item.contains("extensions") || !item["extensions"].is_array() ||
            (item.contains("name") && !item["name"].is_string())) {
            return Refusal(invalid_args("filters", command) + "each filter needs a name and a list of extensions");
        }
        FileFilter filter{item.value("name", std::string("Files")), {}};
        for (const auto& extension : item["extensions"]) {
            if (!extension.is_string()) {
                return Refusal(invalid_args("filters", command) + "filter extensions must be strings");
            }
            filter.extensions.push_back(extension.get<std::string>());
        }
        decoded.push_back(std::move(filter));
    }
    return decoded;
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

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& item : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, item.name.c_str());
        for (std::string ext : item.extensions) {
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

struct OpenArgs {
    bool directory;
    bool multiple;
    std::string title;
    std::string start;  // the folder the chooser opens in, when it is an existing one
    std::vector<FileFilter> filters;
};

std::expected<OpenArgs, std::string> decode_open_args(const Json& args) {
    constexpr std::string_view command = "dialog:open";
    auto directory = decode_flag_arg(args, command, "directory");
    if (!directory) return Refusal(directory.error());
    auto multiple = decode_flag_arg(args, command, "multiple");
    if (!multiple) return Refusal(multiple.error());
    auto title = decode_optional_string_arg(args, command, "title");
    if (!title) return Refusal(title.error());
    auto start = decode_optional_string_arg(args, command, "defaultPath");
    if (!start) return Refusal(start.error());
    // A folder chooser has no filters, and does not read them.
    auto filters = *directory ? std::vector<FileFilter>{} : decode_filters(args, command);
    if (!filters) return Refusal(filters.error());
    OpenArgs open{*directory, *multiple, title->value_or(*directory ? "Choose folders" : "Choose files"),
                  start->value_or(""), std::move(*filters)};
    if (!g_path_is_absolute(open.start.c_str()) || !g_file_test(open.start.c_str(), G_FILE_TEST_IS_DIR)) {
        open.start.clear();
    }
    return open;
}

struct SaveArgs {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
};

std::expected<SaveArgs, std::string> decode_save_args(const Json& args) {
    constexpr std::string_view command = "dialog:save";
    auto title = decode_optional_string_arg(args, command, "title");
    if (!title) return Refusal(title.error());
    auto default_path = decode_optional_string_arg(args, command, "defaultPath");
    if (!default_path) return Refusal(default_path.error());
    auto filters = decode_filters(args, command);
    if (!filters) return Refusal(filters.error());
    return SaveArgs{title->value_or("Save"), default_path->value_or(""), std::move(*filters)};
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const Json& args, CommandReply reply) {
    auto open = decode_open_args(args);
    if (!open) {
        reply(Refusal(open.error()));
        return;
    }
    auto action = open->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(open->title.c_str(), parent, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), open->multiple);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!open->start.empty()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), open->start.c_str());
    } else if (open->directory) {
        // A folder chooser opened on "Recent" shows files, not folders.
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
    }
    if (!open->directory) add_filters(GTK_FILE_CHOOSER(chooser), open->filters);
    show_chooser(chooser, std::move(reply), true);
}

void show_save_dialog(GtkWindow* parent, const Json& args, CommandReply reply) {
    auto save = decode_save_args(args);
    if (!save) {
        reply(Refusal(save.error()));
        return;
    }
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(save->title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto* file_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    add_filters(file_chooser, save->filters);
    const std::string& default_path = save->default_path;
    if (!default_path.empty()) {
        gchar* dir = g_path_get_dirname(default_path.c_str());
        gchar* name = g_path_get_basename(default_path.c_str());
        if (g_path_is_absolute(default_path.c_str())) gtk_file_chooser_set_current_folder(file_chooser, dir);
        gtk_file_chooser_set_current_name(file_chooser, name);
        g_free(dir);
        g_free(name);
    }
    show_chooser(chooser, std::move(reply), false);
}

namespace {

constexpr std::string_view kMessageCommand = "dialog:message";

std::expected<GtkMessageType, std::string> message_type(const std::optional<std::string>& kind) {
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    if (!kind || kind == "info") return GTK_MESSAGE_INFO;
    return Refusal(invalid_args("kind", kMessageCommand) + "expected \"info\", \"warning\" or \"error\", found \"" +
                   *kind + "\"");
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
    std::unique_ptr<CommandReply> reply(static_cast<CommandReply*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*reply)(Json(nullptr));
}

struct MessageArgs {
    std::string message;
    std::string title;
    GtkMessageType type;
};

std::expected<MessageArgs, std::string> decode_message_args(const Json& args) {
    auto message = decode_string_arg(args, kMessageCommand, "message");
    if (!message) return Refusal(message.error());
    auto title = decode_optional_string_arg(args, kMessageCommand, "title");
    if (!title) return Refusal(title.error());
    auto kind = decode_optional_string_arg(args, kMessageCommand, "kind");
    if (!kind) return Refusal(kind.error());
    auto type = message_type(*kind);
    if (!type) return Refusal(type.error());
    return MessageArgs{std::move(*message), title->value_or(""), *type};
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const Json& args, CommandReply reply) {
    auto decoded = decode_message_args(args);
    if (!decoded) {
        reply(Refusal(decoded.error()));
        return;
    }
    const std::string& message = decoded->message;
    const std::string& title = decoded->title;
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), decoded->type,
                                               GTK_BUTTONS_OK, "%s", title.empty() ? message.c_str() : title.c_str());
    if (!title.empty()) {
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new CommandReply(std::move(reply)));
    gtk_widget_show(dialog);
}

}  // namespace orvane::platform
