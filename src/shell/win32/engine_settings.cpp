/*
 * Configures a web view through its settings object and returns an error at the first setting
 * found to have failed. Settings already made are not rolled back, so after an error the view may
 * be partly configured.
 */
#include "shell/win32/engine_settings.h"

#include "shell/win32/com_ptr.h"

namespace vanto::shell::win32 {

Result<void> apply_desktop_settings(ICoreWebView2* view, bool developer_tools) {
    if (view == nullptr) return make_error("the web view is missing");
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(view->get_Settings(settings.put())) || !settings) return make_error("cannot read the web view's settings");
    // Set before the first navigation: the settings apply from the next top-level one.
    const struct {
        HRESULT status;
        const char* what;
    } applied[] = {
        {settings->put_AreDevToolsEnabled(developer_tools ? TRUE : FALSE), "the developer tools"},
        {settings->put_IsStatusBarEnabled(FALSE), "the status bubble"},
        {settings->put_AreDefaultContextMenusEnabled(TRUE), "the context menu"},
        {settings->put_IsZoomControlEnabled(TRUE), "the zoom control"},
    };
    // All four setters ran while the array was being built; this loop only looks for the first
    // failure, in array order, to name it.
    for (const auto& setting : applied) {
        if (FAILED(setting.status)) return make_error(std::string("cannot set ") + setting.what);
    }
    // The last two settings live on a newer interface, and a runtime without it is an error, not a
    // reason to skip them.
    auto settings6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6);
    if (!settings6) return make_error("the WebView2 runtime is too old for this shell (ICoreWebView2Settings6 is missing)");
    // This is the default for all keys; take_accelerator_key turns the engine's action back on for
    // single key presses.
    if (FAILED(settings6->put_AreBrowserAcceleratorKeysEnabled(FALSE))) {
        return make_error("cannot turn off the browser's keys");
    }
    if (FAILED(settings6->put_IsSwipeNavigationEnabled(FALSE))) return make_error("cannot turn off swipe navigation");
    return success();
}

}  // namespace vanto::shell::win32
