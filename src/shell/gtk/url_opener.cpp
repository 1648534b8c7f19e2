/*
 * Launches an application with one URL through GIO and turns a failed launch into an error that
 * names the URL. A given application id is looked up and must exist; there is no fall back to the
 * default handler.
 */
#include "shell/gtk/url_opener.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {

Result<void> open_with_default_handler(const std::string& url, const std::optional<std::string>& application) {
    GError* raw_error = nullptr;
    gboolean launched = FALSE;
    if (application) {
        // A desktop application by its id, with or without the ".desktop" suffix.
        std::string id = *application;
        if (!id.ends_with(".desktop")) id += ".desktop";
        auto app = GObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new(id.c_str()));
        if (!app) return make_error("no application " + *application);
        // A one-node list on the stack is enough, since the launch only reads it during the call.
        // The cast is needed because GList holds non-const pointers.
        GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
        launched = g_app_info_launch_uris(G_APP_INFO(app.get()), &uris, nullptr, &raw_error);
    } else {
        launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error);
    }
    const GErrorPtr error(raw_error);
    if (!launched) return make_error("cannot open " + url + ": " + describe(error, "no handler"));
    return success();
}

}  // namespace vanto::shell::gtk
