/*
 * Makes a valid application id, registers the application under GApplication, and then either
 * hands this launch to the instance that owns the name or listens for later launches. A command
 * line of the primary's own becomes an activation, while a remote one is decoded into a Launch and
 * passed to the callback. That callback sits in a heap-allocated relay owned by the signal
 * connection.
 */
#include "shell/gtk/single_instance.h"

#include <memory>
#include <utility>

#include "shell/gtk/instance_claim.h"

namespace vanto::shell::gtk {

namespace {

// D-Bus caps bus names at 255 characters.
constexpr std::size_t kMaxApplicationIdLength = 255;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// ASCII only, whatever the locale. The mapping goes byte by byte, so a two-byte UTF-8 letter
// becomes "__".
bool is_id_character(char c) { return g_ascii_isalnum(c) || c == '_'; }

std::string application_id_element(std::string_view element) {
    if (element.empty()) return "_";
    std::string mapped;
    if (g_ascii_isdigit(element.front())) mapped += '_';
    for (char c : element) mapped += is_id_character(c) ? c : '_';
    return mapped;
}

// Dropping one dot is enough: application_id_element never returns an empty string, so two dots
// never stand side by side.
std::string cut_to_length_limit(std::string id) {
    if (id.size() <= kMaxApplicationIdLength) return id;
    id.resize(kMaxApplicationIdLength);
    // A dot left at the end would stand before an empty element.
    if (id.back() == '.') id.pop_back();
    return id;
}

struct HandoverRelay {
    HandoverCallback callback;
};

// The strings are copied into the Launch before the argument array is freed. A null working
// directory leaves that field as it was constructed.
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
        // Nothing may unwind through GLib's frames; a failed handover is dropped.
    }
    // This becomes the exit status of the launch that sent the command line, also when the
    // callback threw.
    return 0;
}

void free_relay(gpointer data, GClosure*) { delete static_cast<HandoverRelay*>(data); }

}  // namespace

std::string application_id_for(std::string_view identifier) {
    std::string id;
    std::size_t elements = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = identifier.find('.', start);
        const std::string_view element =
            identifier.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Counts elements as it joins them: "app" has one and ends as "app.desktop", "a..b" has
        // three and becomes "a._.b", and an empty identifier still yields one element, giving
        // "_.desktop".
        if (elements++ > 0) id += '.';
        id += application_id_element(element);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (elements < 2) id += ".desktop";
    return cut_to_length_limit(std::move(id));
}

Result<void> register_or_send_handover(GApplication* app, const Launch& launch, HandoverCallback on_handover) {
    GError* raw_error = nullptr;
    const gboolean registered = g_application_register(app, nullptr, &raw_error);
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    if (!registered)
        return make_error(std::string("cannot register the application: ") + (error ? error->message : "unknown error"));

    // Called here rather than through g_application_run(), which would first
    // parse the arguments as GApplication options (taking
    // "--gapplication-service" for itself) and would wait for the primary
    // without a time limit.
    if (g_application_get_is_remote(app))
        send_handover_and_exit(g_application_get_dbus_connection(app), g_application_get_application_id(app), launch,
                           HandoverClock::now() + kHandoverLimit);

    // GLib runs free_relay when the handler is disconnected or the application is finalized, so
    // the relay outlives every call to on_command_line.
    g_signal_connect_data(app, "command-line", G_CALLBACK(on_command_line), new HandoverRelay{std::move(on_handover)},
                          &free_relay, GConnectFlags{});
    return success();
}

}  // namespace vanto::shell::gtk
