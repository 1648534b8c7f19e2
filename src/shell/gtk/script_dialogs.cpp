#include "shell/gtk/main_window.h"

#include "shell/gtk/monotonic_clock.h"

namespace vanto::shell::gtk {

gboolean MainWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // Leaving a page is the user's own doing; that question is never held back.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
    if (window.dialog_gate_.request(monotonic_now())) return FALSE;
    // Refused: answered as a dismissed dialog (confirm false, prompt null).
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
}

gboolean MainWindow::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    return window.dialog_gate_.request(monotonic_now()) ? FALSE : TRUE;
}

void MainWindow::on_user_activation(WebKitUserContentManager*, JSCValue*, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    // The script runs in the top-level document; only a press in a page of the
    // service makes its dialogs the user's.
    if (window.scope_) {
        const char* uri = webkit_web_view_get_uri(window.view_.get());
        const auto url = web::parse_url(uri != nullptr ? uri : "");
        if (!url || !in_navigation_scope(*window.scope_, *url)) return;
    }
    window.dialog_gate_.note_user_activation(monotonic_now());
}

void MainWindow::print_page() {
    // The user's own key: not held back by the page's dialog limit. The top-level document is printed.
    auto operation = GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_.get()));
    webkit_print_operation_run_dialog(operation.get(), window_);
}

}  // namespace vanto::shell::gtk
