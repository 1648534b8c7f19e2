#include "shell/gtk/gapplication_instance.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace vanto::shell::gtk {

namespace {

// D-Bus caps bus names at 255 characters.
constexpr std::size_t kMaxApplicationIdLength = 255;

// How long a second launch waits for the primary to handle its hand-over.
constexpr int kHandoverTimeoutMs = 10000;

// GApplication's own interface between a launch and its primary instance.
constexpr const char* kApplicationInterface = "org.gtk.Application";
// Where the primary would send the launch's printed output; nothing is served
// there, so such output is dropped.
constexpr const char* kCommandLineObjectPath = "/org/gtk/Application/CommandLine";

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

bool is_id_character(char c) { return g_ascii_isalnum(c) || c == '_'; }

// The result is never empty, so no two dots meet in the joined id: "" gives "_", and "3d-view"
// gives "_3d_view".
std::string application_id_element(std::string_view element) {
    if (element.empty()) return "_";
    std::string mapped;
    if (g_ascii_isdigit(element.front())) mapped += '_';
    for (char c : element) mapped += is_id_character(c) ? c : '_';
    return mapped;
}

// One pop is enough, because dots never stand side by side here; with a dot as the 255th character
// the result has 254.
std::string cut_to_length_limit(std::string id) {
    if (id.size() <= kMaxApplicationIdLength) return id;
    id.resize(kMaxApplicationIdLength);
    // A dot left at the end would stand before an empty element.
    if (id.back() == '.') id.pop_back();
    return id;
}

void add_text_if_valid(GVariantBuilder& builder, const char* key, const char* text) {
    if (text && g_utf8_validate(text, -1, nullptr)) g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(text));
}

GVariant* command_line_parameters(const Launch& launch) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("aay"));
    for (const std::string& argument : launch.args) g_variant_builder_add_value(&arguments, g_variant_new_bytestring(argument.c_str()));

    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&platform_data, "{sv}", "cwd", g_variant_new_bytestring(launch.working_directory.c_str()));
    // The launcher's permission to raise a window travels with the launch, so
    // that the primary may bring its window forward for it.
    add_text_if_valid(platform_data, "desktop-startup-id", g_getenv("DESKTOP_STARTUP_ID"));
    add_text_if_valid(platform_data, "activation-token", g_getenv("XDG_ACTIVATION_TOKEN"));

    return g_variant_new("(o@aay@a{sv})", kCommandLineObjectPath, g_variant_builder_end(&arguments),
                         g_variant_builder_end(&platform_data));
}

// The call is made here rather than through g_application_run(), which would
// first parse the arguments as GApplication options (taking
// "--gapplication-service" for itself) and would wait for the primary without
// a time limit.
[[noreturn]] void hand_over_and_exit(GApplication* app, const Launch& launch) {
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    const char* object_path = g_application_get_dbus_object_path(app);
    if (bus && object_path) {
        GVariant* reply = g_dbus_connection_call_sync(bus, g_application_get_application_id(app), object_path,
                                                      kApplicationInterface, "CommandLine",
                                                      command_line_parameters(launch), G_VARIANT_TYPE("(i)"),
                                                      G_DBUS_CALL_FLAGS_NONE, kHandoverTimeoutMs, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    // A second launch ends with status 0 whatever became of its hand-over, and
    // without running the destructors of a process that never started.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

struct HandoverRelay {
    HandoverCallback callback;
};

// The argument vector is freed here once its strings are copied into the Launch; the working
// directory belongs to the command line and may be null, which leaves the Launch's field at its
// default.
Launch decode_command_line(GApplicationCommandLine* command_line) {
    Launch launch;
    int count = 0;
    gchar** arguments = g_application_command_line_get_arguments(command_line, &count);
    for (int i = 0; i < count; ++i) launch.args.emplace_back(arguments[i]);
    g_strfreev(arguments);
    if (const gchar* cwd = g_application_command_line_get_cwd(command_line)) launch.working_directory = cwd;
    return launch;
}

int on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer data) {
    if (!g_application_command_line_get_is_remote(command_line)) {
        g_application_activate(app);
        return 0;
    }
    auto* relay = static_cast<HandoverRelay*>(data);
    try {
        relay->callback(decode_command_line(command_line));
    } catch (...) {
        // Nothing may unwind through GLib's frames; a failed hand-over is dropped.
    }
    // Status 0 is returned even when the callback threw.
    return 0;
}

void free_relay(gpointer data, GClosure*) { delete static_cast<HandoverRelay*>(data); }

}  // namespace

// The text after the last dot counts as an element too, so "a." gives "a._", while "" gives "_"
// and then "_.desktop".
std::string application_id_for(std::string_view identifier) {
    std::string id;
    std::size_t elements = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = identifier.find('.', start);
        const std::string_view element =
            identifier.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (elements++ > 0) id += '.';
        id += application_id_element(element);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (elements < 2) id += ".desktop";
    return cut_to_length_limit(std::move(id));
}

Result<void> register_or_hand_over(GApplication* app, const Launch& launch, HandoverCallback on_handover) {
    GError* raw_error = nullptr;
    const gboolean registered = g_application_register(app, nullptr, &raw_error);
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    if (!registered)
        return make_error(std::string("cannot register the application: ") + (error ? error->message : "unknown error"));

    if (g_application_get_is_remote(app)) hand_over_and_exit(app, launch);

    g_signal_connect_data(app, "command-line", G_CALLBACK(on_command_line), new HandoverRelay{std::move(on_handover)},
                          &free_relay, GConnectFlags{});
    return success();
}

}  // namespace vanto::shell::gtk
