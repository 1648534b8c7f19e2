/*
 * Gives a COM settings interface over flags that live in a shared EngineRecord. The object keeps
 * no copies: each generated getter and setter goes straight to the record, so a change made
 * through the interface is seen at once by other code using that record, such as browser_feature()
 * with its zoom and developer tools checks.
 */
#pragma once

// The stand-in engine's settings, kept in the record the test reads.

#include <memory>

#include "stand_in/internals.h"

namespace vanto::test::stand_in::detail {

// A setting's get_ and put_, kept in the record's `field`.
#define VANTO_STAND_IN_SETTING(Setting, field)                                                                    \
    HRESULT STDMETHODCALLTYPE get_##Setting(BOOL* enabled) override { return read(record_->field, enabled); } \
    HRESULT STDMETHODCALLTYPE put_##Setting(BOOL enabled) override { return store(record_->field, enabled); }

// Each setting as ICoreWebView2Settings and its continuations describe it
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2settings,
// .../icorewebview2settings3, .../icorewebview2settings6).
class Settings final
    : public ComObject<ComInterface<ICoreWebView2Settings6Base, IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2,
                                    IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5,
                                    IID_ICoreWebView2Settings6>> {
public:
    // Shared ownership keeps the record alive for as long as a COM reference keeps this object
    // alive.
    explicit Settings(std::shared_ptr<EngineRecord> record) : record_(std::move(record)) {}
    // The first argument is pasted into get_ and put_ names marked override, so it must match the
    // interface's spelling exactly or the class will not compile.
    VANTO_STAND_IN_SETTING(AreDefaultScriptDialogsEnabled, default_script_dialogs)
    VANTO_STAND_IN_SETTING(AreDevToolsEnabled, dev_tools)
    VANTO_STAND_IN_SETTING(IsStatusBarEnabled, status_bar)
    VANTO_STAND_IN_SETTING(AreDefaultContextMenusEnabled, default_context_menus)
    VANTO_STAND_IN_SETTING(IsZoomControlEnabled, zoom_control)
    VANTO_STAND_IN_SETTING(AreBrowserAcceleratorKeysEnabled, browser_accelerator_keys)
    VANTO_STAND_IN_SETTING(IsSwipeNavigationEnabled, swipe_navigation)

private:
    // Passing through bool normalises the answer: a setting put as 2 reads back as 1. The null
    // check comes first because give() writes through the pointer unchecked.
    static HRESULT read(bool value, BOOL* out) {
        if (out == nullptr) return E_POINTER;
        return give(out, value);
    }
    std::shared_ptr<EngineRecord> record_;
};

#undef VANTO_STAND_IN_SETTING

}  // namespace vanto::test::stand_in::detail
