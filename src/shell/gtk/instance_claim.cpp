#include "shell/gtk/instance_claim.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {
namespace {

// RequestName's flag and answers, as org.freedesktop.DBus defines them.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kReplyExists = 3;
constexpr guint32 kReplyInQueue = 2;

// While the owner is still starting or already ending: how often to try again.
constexpr int kRetryIntervalMs = 25;
// Giving the name up is a message to the bus, which answers at once.
constexpr int kReleaseTimeoutMs = 2000;

constexpr const char* kApplicationInterface = "org.gtk.Application";
// Where the primary would send the launch's printed output; nothing is served
// there, so such output is dropped.
constexpr const char* kCommandLineObjectPath = "/org/gtk/Application/CommandLine";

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

// Nobody serves GApplication's object under the name: its owner is still
// starting or already ending, or it has gone (with the call unanswered).
bool owner_not_serving(const GErrorPtr& error) {
    return error && (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                     g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                     g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                     g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
                     g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                     g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
}

// The time left until `deadline` as a D-Bus call timeout: at least 1 ms, since
// GDBus reads 0 and below as "its default" (25 s) or "forever".
int call_timeout_ms(HandoverClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - HandoverClock::now()).count();
    return left < 1 ? 1 : static_cast<int>(left);
}

}  // namespace

std::string application_object_path(std::string_view application_id) {
    std::string path = "/";
    for (const char c : application_id) path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

InstanceClaim claim_application_id(GDBusConnection* bus, const std::string& application_id,
                                   HandoverClock::time_point deadline) {
    if (bus == nullptr) return InstanceClaim::first;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", application_id.c_str(), kDoNotQueue),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms(deadline),
                                                  nullptr, nullptr);
    if (reply == nullptr) return InstanceClaim::first;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer == kReplyExists || answer == kReplyInQueue ? InstanceClaim::running : InstanceClaim::first;
}

HandoverOutcome send_handover(GDBusConnection* bus, const std::string& application_id, const Launch& launch,
                   HandoverClock::time_point deadline) {
    const std::string object_path = application_object_path(application_id);
    for (bool first_try = true; bus != nullptr && HandoverClock::now() < deadline; first_try = false) {
        if (!first_try) {
            g_usleep(kRetryIntervalMs * 1000);
            // The owner may have gone meanwhile: then the name is there to take.
            if (claim_application_id(bus, application_id, deadline) == InstanceClaim::first) {
                return HandoverOutcome::first_instance;
            }
        }
        GError* raw_error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus, application_id.c_str(), object_path.c_str(),
                                                      kApplicationInterface, "CommandLine",
                                                      command_line_parameters(launch), G_VARIANT_TYPE("(i)"),
                                                      G_DBUS_CALL_FLAGS_NONE, call_timeout_ms(deadline), nullptr,
                                                      &raw_error);
        const GErrorPtr error(raw_error);
        if (reply) g_variant_unref(reply);
        if (!owner_not_serving(error)) break;
    }
    return HandoverOutcome::done;
}

void end_launch_after_handover() {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

void send_handover_and_exit(GDBusConnection* bus, const std::string& application_id, const Launch& launch,
                        HandoverClock::time_point deadline) {
    (void)send_handover(bus, application_id, launch, deadline);
    end_launch_after_handover();
}

void release_application_id(GDBusConnection* bus, const std::string& application_id) {
    if (bus == nullptr || application_id.empty()) return;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName",
                                                  g_variant_new("(s)", application_id.c_str()), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kReleaseTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

}  // namespace vanto::shell::gtk
