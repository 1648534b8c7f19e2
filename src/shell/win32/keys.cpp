#include "shell/win32/keys.h"

#include "shell/win32/com_ptr.h"
#include "shell/rules/zoom_level.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

Key key_from_virtual_key(UINT virtual_key) {
    switch (virtual_key) {
    case 'R': return Key::r;
    case 'F': return Key::f;
    case 'P': return Key::p;
    case 'Q': return Key::q;
    case 'I': return Key::i;
    case 'D': return Key::d;
    case VK_OEM_PLUS:  // the "=+" key of US layouts, "+" of many others
    case VK_ADD: return Key::plus;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: return Key::minus;
    case '0':
    case VK_NUMPAD0: return Key::zero;
    case VK_F4: return Key::f4;
    case VK_F5: return Key::f5;
    case VK_F12: return Key::f12;
    default: return Key::other;
    }
}

Modifiers modifiers_now() {
    const auto held = [](int key) { return (::GetKeyState(key) & 0x8000) != 0; };
    return Modifiers{held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU)};
}

KeyAction take_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args, bool developer_tools) {
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
    UINT virtual_key = 0;
    if (args == nullptr || FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&virtual_key))) {
        return KeyAction::none;
    }
    // Releases keep the default the settings gave: the engine's features off.
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
        return KeyAction::none;
    }
    const KeyAction action =
        key_action(key_from_virtual_key(virtual_key), modifiers_now(), KeySystem::windows, developer_tools);
    bool engine_acts = false;
    bool shell_acts = false;
    switch (action) {
    // The engine's own: its reload (past the cache with Shift), its find bar, its developer tools.
    case KeyAction::reload:
    case KeyAction::hard_reload:
    case KeyAction::find:
    case KeyAction::inspect:
        engine_acts = true;
        break;
    // The shell's: zoom in its own steps, print the top-level document, close as the close button does.
    case KeyAction::zoom_in:
    case KeyAction::zoom_out:
    case KeyAction::zoom_reset:
    case KeyAction::print:
    case KeyAction::close_window:
        shell_acts = true;
        break;
    case KeyAction::none:
    case KeyAction::swallow:
        break;
    }
    if (auto args2 = ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs>::retain(args)
                         .query<ICoreWebView2AcceleratorKeyPressedEventArgs2>(
                             IID_ICoreWebView2AcceleratorKeyPressedEventArgs2)) {
        (void)args2->put_IsBrowserAcceleratorKeyEnabled(engine_acts ? TRUE : FALSE);
    }
    if (!shell_acts) return KeyAction::none;
    (void)args->put_Handled(TRUE);
    return action;
}

HRESULT WebView::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    switch (take_accelerator_key(args, kDeveloperTools)) {
    case KeyAction::zoom_in: if (session_) session_->zoom(ZoomStep::in); break;
    case KeyAction::zoom_out: if (session_) session_->zoom(ZoomStep::out); break;
    case KeyAction::zoom_reset: if (session_) session_->zoom(ZoomStep::reset); break;
    case KeyAction::print:
        // The top-level document, through the engine's own print dialog.
        if (auto view16 = view_.query<ICoreWebView2_16>(IID_ICoreWebView2_16)) {
            (void)view16->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER);
        }
        break;
    case KeyAction::close_window:
        if (auto window = window_.lock()) (void)window->close();
        break;
    default: break;
    }
    return S_OK;
}

HRESULT WebView::on_zoom_changed() {
    // The user zoomed with Ctrl and the wheel (a pinch is the page's scale,
    // never the web view's factor), or a navigation brought the
    // engine's own level for a site: the window's nearest step becomes the
    // web view's level for every page from now on.
    double factor = kDefaultZoom;
    if (!controller_ || FAILED(controller_->get_ZoomFactor(&factor))) return S_OK;
    set_zoom(nearest_zoom_level(factor));
    return S_OK;
}

void WebView::set_zoom(double factor) {
    if (!controller_) return;
    (void)controller_->put_ZoomFactor(factor);
    if (setup_.window_state) setup_.window_state->zoom_changed(factor);
}

}  // namespace vanto::shell::win32
