/*
 * Turns the web inspector on or off in a view's settings, as the caller decides.
 */
#include "shell/gtk/engine_settings.h"

namespace vanto::shell::gtk {

void apply_desktop_settings(WebKitWebView* view, bool developer_tools) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, developer_tools ? TRUE : FALSE);
}

}  // namespace vanto::shell::gtk
