#include "shell/gtk/full_screen.h"

namespace vanto::shell::gtk {
namespace {

gboolean on_enter_full_screen(WebKitWebView* view, gpointer data) {
    // Handled (TRUE), the window stays as it is.
    return static_cast<PagePermissions*>(data)->allows_full_screen(view) ? FALSE : TRUE;
}

}  // namespace

void follow_full_screen(WebKitWebView* view, PagePermissions& permissions) {
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(&on_enter_full_screen), &permissions);
}

}  // namespace vanto::shell::gtk
