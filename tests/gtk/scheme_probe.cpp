// Stands in for the shell's executable in the registration tests.
//   --register SCHEME IDENTIFIER   registers this executable as the handler
//   --query SCHEME                 prints GIO's default handler: id, then file
//   --open URI                     opens URI through GIO's default handler
// Started any other way, it is the handler being launched: it appends its own
// path and arguments, hex-encoded one a line, to $VANTO_PROBE_RECORD.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "child_process.h"
#include "shell/gtk/link_scheme.h"

namespace {

int register_handler(const char* scheme, const char* identifier) {
    auto registered = vanto::shell::gtk::register_scheme_for_user(scheme, identifier);
    if (!registered) {
        std::fprintf(stderr, "%s\n", registered.error().message.c_str());
        return 1;
    }
    return 0;
}

int query(const char* scheme) {
    const std::string content_type = std::string("x-scheme-handler/") + scheme;
    GAppInfo* handler = g_app_info_get_default_for_type(content_type.c_str(), FALSE);
    if (!handler) return 1;
    std::printf("%s\n%s\n", g_app_info_get_id(handler),
                G_IS_DESKTOP_APP_INFO(handler) ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(handler)) : "");
    g_object_unref(handler);
    return 0;
}

int open_uri(const char* uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        std::fprintf(stderr, "%s\n", error->message);
        g_error_free(error);
        return 1;
    }
    return 0;
}

int record_launch(int argc, char** argv) {
    const char* record = std::getenv("VANTO_PROBE_RECORD");
    auto executable = vanto::shell::gtk::running_executable_path();
    if (!record || !executable) return 1;
    std::string lines = vanto::test::hex(*executable) + "\n";
    for (int i = 1; i < argc; ++i) lines += vanto::test::hex(argv[i]) + "\n";
    // Written whole and then renamed, so that a reader never sees half of it.
    const std::string partial = std::string(record) + ".partial";
    std::ofstream(partial) << lines;
    return std::rename(partial.c_str(), record) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--register") == 0) return register_handler(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--query") == 0) return query(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return open_uri(argv[2]);
    return record_launch(argc, argv);
}
