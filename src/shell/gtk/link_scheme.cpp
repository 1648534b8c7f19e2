#include "shell/gtk/link_scheme.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vanto::shell::gtk {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

std::string error_text(const GError* error) { return error ? error->message : "unknown error"; }

// The Desktop Entry Specification's reserved characters: an argument holding
// any of them has to be quoted. Carriage return is not on its list, but shells
// and GLib's command-line splitter treat it as a separator, so it is quoted too.
bool is_reserved_in_exec(char c) {
    switch (c) {
        case ' ': case '\t': case '\n': case '\r': case '"': case '\'': case '\\': case '>': case '<':
        case '~': case '|': case '&': case ';': case '$': case '*': case '?': case '#': case '(':
        case ')': case '`':
            return true;
        default:
            return false;
    }
}

// Inside double quotes only these four keep a meaning, so only they are escaped.
bool needs_backslash_inside_quotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

bool is_representable_control(char c) { return c == '\t' || c == '\n' || c == '\r'; }

Result<void> check_exec_text(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return make_error("the path is not valid UTF-8, which a desktop entry cannot carry");
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && !is_representable_control(c)) || byte == 0x7f)
            return make_error("the path holds a control character, which a desktop entry cannot carry");
    }
    return success();
}

// The value escapes of the Desktop Entry Specification's string type; a reader
// undoes them before it looks at quoting.
std::string escape_string_value(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

bool is_valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !g_ascii_islower(scheme.front())) return false;
    for (char c : scheme) {
        if (!g_ascii_islower(c) && !g_ascii_isdigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// The identifier becomes a file name inside the applications folder; it must
// not climb out of it or hide itself.
bool is_valid_file_stem(std::string_view identifier) {
    return !identifier.empty() && identifier.front() != '.' && identifier.find('/') == std::string_view::npos &&
           identifier.find('\0') == std::string_view::npos;
}

// Whether `exec_value` (as a desktop entry holds it, escapes undone) starts `executable`.
// Both sides are resolved, so a symbolic link such as /usr/bin/vanto still matches.
bool exec_starts(const char* exec_value, const std::string& executable) {
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(exec_value, nullptr, &argv, nullptr)) return false;
    std::unique_ptr<gchar*, void (*)(gchar**)> owned(argv, g_strfreev);
    if (argv[0] == nullptr || !g_path_is_absolute(argv[0])) return false;
    std::unique_ptr<char, decltype(&std::free)> named(::realpath(argv[0], nullptr), std::free);
    std::unique_ptr<char, decltype(&std::free)> running(::realpath(executable.c_str(), nullptr), std::free);
    return named && running && std::strcmp(named.get(), running.get()) == 0;
}

bool lists_content_type(GKeyFile* keys, const std::string& content_type) {
    gsize count = 0;
    std::unique_ptr<gchar*, void (*)(gchar**)> types(
        g_key_file_get_string_list(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, &count, nullptr),
        g_strfreev);
    for (gsize i = 0; types && i < count; ++i) {
        if (content_type == types.get()[i]) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> installed_entry_for(const std::string& file_name, const std::string& executable,
                                               std::string_view scheme) {
    const std::string content_type = "x-scheme-handler/" + std::string(scheme);
    for (const gchar* const* folder = g_get_system_data_dirs(); *folder != nullptr; ++folder) {
        std::unique_ptr<char, GFree> path(g_build_filename(*folder, "applications", file_name.c_str(), nullptr));
        if (!g_file_test(path.get(), G_FILE_TEST_EXISTS)) continue;
        // The first folder that holds the name is the one the desktop reads; later ones are hidden by it.
        std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> keys(g_key_file_new(), g_key_file_free);
        if (!g_key_file_load_from_file(keys.get(), path.get(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
        if (g_key_file_get_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr))
            return std::nullopt;
        std::unique_ptr<gchar, GFree> exec(
            g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
        if (!exec || !exec_starts(exec.get(), executable) || !lists_content_type(keys.get(), content_type))
            return std::nullopt;
        return std::string(path.get());
    }
    return std::nullopt;
}

Result<std::string> quote_exec_argument(std::string_view argument) {
    if (auto checked = check_exec_text(argument); !checked) return checked.error();

    bool must_quote = argument.empty();
    for (char c : argument) must_quote = must_quote || is_reserved_in_exec(c);

    std::string quoted;
    if (must_quote) quoted += '"';
    for (char c : argument) {
        if (must_quote && needs_backslash_inside_quotes(c)) quoted += '\\';
        // A lone percent sign would start a field code.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    if (must_quote) quoted += '"';
    return escape_string_value(quoted);
}

Result<std::string> scheme_handler_desktop_entry(std::string_view executable, std::string_view scheme) {
    if (!is_valid_scheme(scheme)) return make_error("not a valid URL scheme: " + std::string(scheme));
    auto program = quote_exec_argument(executable);
    if (!program) return program.error();

    std::string entry = "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=VANTO\n";
    entry += "Exec=" + *program + " %u\n";
    entry += "NoDisplay=true\n";
    entry += "MimeType=x-scheme-handler/" + std::string(scheme) + ";\n";
    entry += "Terminal=false\n";
    return entry;
}

namespace {

// The entry holds exactly `entry` and GIO already names it the default handler.
// Whether the user's own choices (mimeapps.list, where GIO records a default)
// name `desktop_id` first for `content_type`. A handler GIO merely falls back
// to, such as the only installed entry for the type, does not count: another
// application installed later could take the links over.
bool is_users_default(const std::string& desktop_id, const std::string& content_type) {
    std::unique_ptr<char, GFree> path(g_build_filename(g_get_user_config_dir(), "mimeapps.list", nullptr));
    std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> choices(g_key_file_new(), g_key_file_free);
    if (!g_key_file_load_from_file(choices.get(), path.get(), G_KEY_FILE_NONE, nullptr)) return false;
    gsize count = 0;
    std::unique_ptr<gchar*, void (*)(gchar**)> handlers(
        g_key_file_get_string_list(choices.get(), "Default Applications", content_type.c_str(), &count, nullptr),
        g_strfreev);
    return handlers && count > 0 && desktop_id == handlers.get()[0];
}

bool already_registered(const char* path, const std::string& entry, const std::string& desktop_id,
                        const std::string& content_type) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path, &contents, &length, nullptr)) return false;
    const bool same = std::string_view(contents, length) == entry;
    g_free(contents);
    return same && is_users_default(desktop_id, content_type);
}

}  // namespace

Result<std::string> running_executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return make_error(std::string("cannot read /proc/self/exe: ") + std::strerror(errno));
        if (static_cast<std::size_t>(length) < buffer.size()) {
            // A package upgrade may have renamed a new file over this one; the
            // kernel then adds this to the link, and the path is the new file's.
            constexpr std::string_view kReplaced = " (deleted)";
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            if (path.ends_with(kReplaced)) path.resize(path.size() - kReplaced.size());
            return path;
        }
        // The link may have been cut to the buffer's size; try again with room to spare.
        if (buffer.size() >= (1u << 20)) return make_error("the executable's path is too long");
        buffer.resize(buffer.size() * 2);
    }
}

Result<void> register_scheme_for_user(const std::string& scheme, const std::string& identifier) {
    if (!is_valid_file_stem(identifier)) return make_error("not a usable desktop entry name: " + identifier);
    auto executable = running_executable_path();
    if (!executable) return executable.error();
    auto entry = scheme_handler_desktop_entry(*executable, scheme);
    if (!entry) return entry.error();

    // GLib's own view of the XDG base directories, so that the lookup below
    // searches exactly the folder written here.
    std::unique_ptr<char, GFree> folder(g_build_filename(g_get_user_data_dir(), "applications", nullptr));
    const std::string file_name = identifier + ".desktop";
    std::unique_ptr<char, GFree> user_path(g_build_filename(folder.get(), file_name.c_str(), nullptr));
    const std::string content_type = "x-scheme-handler/" + scheme;
    GError* raw_error = nullptr;
    std::unique_ptr<GError, GErrorFree> error;

    // An installed package brings its own entry of the same name, visible in
    // the menus. A per-user entry of that name would hide it (and, being
    // NoDisplay, take VANTO out of the menus), so when the installed entry
    // starts this very executable the shell uses it and removes the one an
    // earlier run of an uninstalled build left behind.
    std::string path;
    if (auto installed = installed_entry_for(file_name, *executable, scheme)) {
        if (::unlink(user_path.get()) != 0 && errno != ENOENT)
            return make_error(std::string("cannot remove ") + user_path.get() + ": " + std::strerror(errno));
        // A start like the one before finds the installed entry the handler
        // already: nothing is written then.
        if (is_users_default(file_name, content_type)) return success();
        path = *installed;
    } else {
        // A start like the one before finds its registration in place: nothing
        // is written then, so the first page does not wait for the disk.
        if (already_registered(user_path.get(), *entry, file_name, content_type)) return success();
        if (g_mkdir_with_parents(folder.get(), 0700) != 0)
            return make_error(std::string("cannot create ") + folder.get() + ": " + std::strerror(errno));
        const gboolean written =
            g_file_set_contents_full(user_path.get(), entry->data(), static_cast<gssize>(entry->size()),
                                     G_FILE_SET_CONTENTS_CONSISTENT, 0644, &raw_error);
        error.reset(raw_error);
        if (!written) return make_error("cannot write the desktop entry: " + error_text(error.get()));
        path = user_path.get();
    }

    std::unique_ptr<GDesktopAppInfo, GObjectUnref> info(g_desktop_app_info_new_from_filename(path.c_str()));
    if (!info) return make_error("GIO cannot read the desktop entry " + path);
    if (!g_app_info_get_id(G_APP_INFO(info.get())))
        return make_error("GIO gives the desktop entry no identifier: " + path);

    raw_error = nullptr;
    const gboolean made_default = g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), content_type.c_str(),
                                                                     &raw_error);
    error.reset(raw_error);
    if (!made_default) return make_error("cannot make the shell the handler of " + content_type + ": " +
                                         error_text(error.get()));
    return success();
}

}  // namespace vanto::shell::gtk
