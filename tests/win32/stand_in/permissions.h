#pragma once

// The stand-in engine's permission requests and screen captures, and the
// iframes they may come from: a frame's own events are raised before the web
// view's.

#include <string>

#include "stand_in/requests.h"

namespace vanto::test::stand_in::detail {

// The arguments of an event raised on a frame first, then on the web view:
// Handled, set in a frame's handler, keeps the web view's handlers from being
// invoked, and must be set before a deferral is taken
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs2).
// The answer is read once the handlers have returned and any deferral has completed.
template <typename Interface>
class FrameFirstArgs : public ComObject<Interface> {
public:
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return store(handled_, handled); }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (deferral_) return E_UNEXPECTED;
        handled_at_deferral_ = handled_;
        return hand_out_deferral(deferral_, deferral);
    }
    bool handled() const { return deferral_ ? handled_at_deferral_ : handled_; }
    void handler_returned() { returned_ = true; }
    bool answered() const { return returned_ && (!deferral_ || deferral_->completed); }
    bool deferred() const { return static_cast<bool>(deferral_); }

private:
    bool handled_ = false;
    bool handled_at_deferral_ = false;
    bool returned_ = false;
    ComPtr<Deferral> deferral_;
};

class PermissionArgs final
    : public FrameFirstArgs<ComInterface<
          ICoreWebView2PermissionRequestedEventArgs3Base, IID_ICoreWebView2PermissionRequestedEventArgs,
          IID_ICoreWebView2PermissionRequestedEventArgs2, IID_ICoreWebView2PermissionRequestedEventArgs3>> {
public:
    PermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated)
        : uri_(std::move(uri)), kind_(kind), user_initiated_(user_initiated) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
        return give(kind, kind_);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override {
        return give(user_initiated, user_initiated_);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override { return give(state, state_); }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
        // The answer is read when the handler returns or the deferral completes; a later one is too late.
        if (answered()) return E_UNEXPECTED;
        state_ = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* saves) override { return give(saves, saves_); }
    HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL saves) override { return store(saves_, saves); }
    PermissionOutcome outcome() const {
        return PermissionOutcome{true, deferred(), answered(), state_, saves_, RaisedEvents{}};
    }

private:
    std::wstring uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    bool user_initiated_;
    COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    bool saves_ = true;
};

class FrameInfo final : public ComObject<ComInterface<ICoreWebView2FrameInfoBase, IID_ICoreWebView2FrameInfo>> {
public:
    explicit FrameInfo(std::wstring source) : source_(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(L"", name); }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return copy_out(source_, source); }

private:
    std::wstring source_;
};

// The arguments of getDisplayMedia's ScreenCaptureStarting
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2screencapturestartingeventargs):
// Cancel gives the page NotAllowedError and shows no picker.
class ScreenCaptureArgs final : public FrameFirstArgs<ComInterface<ICoreWebView2ScreenCaptureStartingEventArgsBase,
                                                                   IID_ICoreWebView2ScreenCaptureStartingEventArgs>> {
public:
    explicit ScreenCaptureArgs(std::wstring source) : source_(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel, cancel_); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        if (answered()) return E_UNEXPECTED;
        return store(cancel_, cancel);
    }
    HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** info) override {
        *info = make<FrameInfo>(source_).detach();
        return S_OK;
    }
    bool cancelled() const { return cancel_; }

private:
    std::wstring source_;
    bool cancel_ = false;
};

// An iframe of the top-level document (ICoreWebView2_4::add_FrameCreated):
// its own and its descendants' permission requests and screen captures are
// raised on it before the web view
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2frame3,
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2frame6),
// and Destroyed when it goes away.
class Frame final
    : public ComObject<ComInterface<ICoreWebView2Frame6Base, IID_ICoreWebView2Frame, IID_ICoreWebView2Frame2,
                                    IID_ICoreWebView2Frame3, IID_ICoreWebView2Frame4, IID_ICoreWebView2Frame5,
                                    IID_ICoreWebView2Frame6>> {
public:
    explicit Frame(std::wstring name) : name_(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(name_, name); }
    VANTO_STAND_IN_EVENT(PermissionRequested, ICoreWebView2FramePermissionRequestedEventHandler, on_permission)
    VANTO_STAND_IN_EVENT(ScreenCaptureStarting, ICoreWebView2FrameScreenCaptureStartingEventHandler, on_capture)
    VANTO_STAND_IN_EVENT(Destroyed, ICoreWebView2FrameDestroyedEventHandler, on_destroyed)
    HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) override { return give(destroyed, destroyed_); }
    void destroy() {
        destroyed_ = true;
        if (auto handler = on_destroyed) handler->Invoke(this, nullptr);
    }
    ComPtr<ICoreWebView2FramePermissionRequestedEventHandler> on_permission;
    ComPtr<ICoreWebView2FrameScreenCaptureStartingEventHandler> on_capture;
    ComPtr<ICoreWebView2FrameDestroyedEventHandler> on_destroyed;

private:
    std::wstring name_;
    bool destroyed_ = false;
};

class FrameCreatedArgs final
    : public ComObject<ComInterface<ICoreWebView2FrameCreatedEventArgsBase, IID_ICoreWebView2FrameCreatedEventArgs>> {
public:
    explicit FrameCreatedArgs(ComPtr<ICoreWebView2Frame> frame) : frame_(std::move(frame)) {}
    HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override { return give_object(frame, frame_); }

private:
    ComPtr<ICoreWebView2Frame> frame_;
};

}  // namespace vanto::test::stand_in::detail
