/*
 * Carries a dialog's kind, texts and address to the handler and collects its verdict. The handler
 * may accept and set a result text before it returns, or later under a deferral. The opener waits
 * for answered() and then reads outcome().
 */
#pragma once

// The stand-in engine's script dialogs: ScriptDialogOpening's arguments,
// answered at once or through a deferral.

#include <string>

#include "stand_in/requests.h"

namespace vanto::test::stand_in::detail {

class DialogArgs final
    : public ComObject<
          ComInterface<ICoreWebView2ScriptDialogOpeningEventArgsBase, IID_ICoreWebView2ScriptDialogOpeningEventArgs>> {
public:
    DialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message, std::wstring default_text, std::wstring uri)
        : kind_(kind), message_(std::move(message)), default_text_(std::move(default_text)), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override { return give(kind, kind_); }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override { return copy_out(message_, message); }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override { return copy_out(default_text_, text); }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override { return copy_out(result_text_, text); }
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override { return store(result_text_, text); }
    // Nothing clears the flag again, and a dialog the handler leaves alone counts as dismissed.
    HRESULT STDMETHODCALLTYPE Accept() override {
        accepted_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        return hand_out_deferral(deferral_, deferral);
    }
    // True from the start while no deferral exists, so it means something only after the handler
    // has returned.
    bool answered() const { return !deferral_ || deferral_->completed; }
    // The default text is not carried over: a prompt accepted without put_ResultText yields an
    // empty result, not its default.
    DialogOutcome outcome() const {
        // What the page's call returns: the result text only for an accepted prompt.
        return DialogOutcome{true, answered(), accepted_, accepted_ ? result_text_ : std::wstring()};
    }

private:
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
    std::wstring message_;
    std::wstring default_text_;
    std::wstring result_text_;
    bool accepted_ = false;
    ComPtr<Deferral> deferral_;
    std::wstring uri_;
};

}  // namespace vanto::test::stand_in::detail
