#include "shell/gtk/badge.h"

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {

namespace {

// Docks go by the signal's application URI; the path only needs to be a valid one of the application's own.
std::string object_path_for(const std::string& identifier) {
    std::string path = "/com/canonical/unity/launcherentry/";
    for (const char c : identifier) path += g_ascii_isalnum(c) ? c : '_';
    return path;
}

}  // namespace

LauncherBadge::LauncherBadge(const std::string& identifier)
    : application_uri_("application://" + identifier + ".desktop"), object_path_(object_path_for(identifier)) {}

Result<void> LauncherBadge::show(const Badge& badge) {
    GApplication* application = g_application_get_default();
    GDBusConnection* bus = application != nullptr ? g_application_get_dbus_connection(application) : nullptr;
    if (bus == nullptr) return make_error("no session bus to show the badge on");
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // A flag has no number; the launcher entry has no other mark, so the count stays hidden.
    const bool visible = badge.kind == BadgeKind::count;
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(visible ? badge.count : 0));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
    GError* error = nullptr;
    const bool sent = g_dbus_connection_emit_signal(bus, nullptr, object_path_.c_str(), kLauncherEntryInterface,
                                                    "Update",
                                                    g_variant_new("(sa{sv})", application_uri_.c_str(), &properties),
                                                    &error);
    if (!sent) {
        const GErrorPtr owned(error);
        return make_error(std::string("the badge could not be sent: ") + (error ? error->message : "unknown"));
    }
    return success();
}

}  // namespace vanto::shell::gtk
