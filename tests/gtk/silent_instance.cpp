// Stands in for a running instance that has hung: it owns the shell's bus name
// (the GApplication id made from $VANTO_PROBE_IDENTIFIER) and answers nothing.
// Every method call that reaches it is reported on standard output as
// "call <interface>.<method>" and dropped unanswered. Once the name is its own
// it prints "owner". It runs until it is killed.
//
// With $VANTO_SILENT_ENDS_AFTER_MS it stands in for an instance that is
// ending instead: it still holds the name but serves nothing (its main thread
// is busy ending), and exits with status 0 after that many milliseconds,
// leaving the calls that reached it unanswered. Each GApplication call that
// reaches it meanwhile (a launch looking whether it serves yet) is reported as
// "look <monotonic time in microseconds>".

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "shell/gtk/single_instance.h"

namespace {

std::mutex output_lock;

void say(const std::string& line) {
    std::lock_guard hold(output_lock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs on GDBus's worker thread for every message in and out.
GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    const std::string call = std::string(interface ? interface : "") + "." + (member ? member : "");
    say("call " + call);
    g_object_unref(message);
    return nullptr;
}

// In the ending instance: every message in and out; the calls are let through
// (nothing serves them, so the bus answers for it that nothing is there).
GDBusMessage* report_looks(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    const char* interface = g_dbus_message_get_interface(message);
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL && interface &&
        std::string(interface) == "org.gtk.Application") {
        say("look " + std::to_string(g_get_monotonic_time()));
    }
    return message;
}

}  // namespace

int main() {
    const char* identifier = std::getenv("VANTO_PROBE_IDENTIFIER");
    const std::string id = vanto::shell::gtk::application_id_for(identifier ? identifier : "app.vanto.desktop");

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    const char* ends_after_ms = std::getenv("VANTO_SILENT_ENDS_AFTER_MS");
    g_dbus_connection_add_filter(bus, ends_after_ms == nullptr ? drop_calls : report_looks, nullptr, nullptr);

    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", id.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "RequestName failed: %s\n", error->message);
        return 1;
    }
    guint32 outcome = 0;
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
    if (outcome != kPrimaryOwner) {
        std::fprintf(stderr, "the name %s is not ours (%u)\n", id.c_str(), outcome);
        return 1;
    }
    say("owner");
    if (ends_after_ms != nullptr) {
        g_usleep(std::atoi(ends_after_ms) * G_GINT64_CONSTANT(1000));
        return 0;
    }
    for (;;) pause();
}
