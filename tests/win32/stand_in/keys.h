#pragma once

// The stand-in engine's keys and zoom: AcceleratorKeyPressed's arguments, the
// browser's own features on keys, and the zoom of the page shown.

#include <string>

#include "stand_in/internals.h"

namespace vanto::test::stand_in::detail {

// An accelerator key as the engine reports it
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2acceleratorkeypressedeventargs):
// whether the browser acts on it defaults to AreBrowserAcceleratorKeysEnabled
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2acceleratorkeypressedeventargs2).
class KeyArgs final : public ComObject<ComInterface<ICoreWebView2AcceleratorKeyPressedEventArgs2Base,
                                                    IID_ICoreWebView2AcceleratorKeyPressedEventArgs,
                                                    IID_ICoreWebView2AcceleratorKeyPressedEventArgs2>> {
public:
    KeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, bool browser_keys)
        : kind_(kind), key_(key), browser_key_(browser_keys ? TRUE : FALSE) {}
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override { return give(kind, kind_); }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override { return give(key, key_); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return store(handled_, handled); }
    HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* enabled) override {
        return give(enabled, browser_key_);
    }
    HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL enabled) override {
        return store(browser_key_, enabled);
    }
    bool handled() const { return handled_ != FALSE; }
    bool browser_key() const { return browser_key_ != FALSE; }

private:
    COREWEBVIEW2_KEY_EVENT_KIND kind_;
    UINT key_;
    BOOL handled_ = FALSE;
    BOOL browser_key_;
};

// The browser's own features on keys, as AreBrowserAcceleratorKeysEnabled lists them
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2settings3):
// find, print, reload, zoom, the developer tools, back and forward; and saving the page.
std::wstring browser_feature(const KeyPress& press, const EngineRecord& record);

// The engine's own zoom steps (the browser's, past 300 % and below 50 %).
double engine_zoom_step(double factor, UINT key, double host_zoom);

// The engine's zoom range; a factor set outside it is brought inside and reported
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2controller#put_zoomfactor).
constexpr double kLeastZoom = 0.25;
constexpr double kMostZoom = 5.0;

// The user's or the engine's zoom to `factor` on the page shown: the event
// tells the host, which reads the factor from the controller
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2controller#add_zoomfactorchanged).
void zoom_page(EngineRecord& record, double factor);

}  // namespace vanto::test::stand_in::detail
