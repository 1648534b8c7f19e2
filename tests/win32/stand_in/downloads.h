/*
 * Simulates one download as a pair of COM objects. DownloadArgs carries the operation and gathers
 * what a handler writes into cancel, path and handled, which outcome() then copies into a plain
 * struct. The operation starts in progress and moves on through complete(), interrupt() or
 * Cancel(), all of which end in change_to(), where the registered handler runs synchronously. The
 * two keep separate state: put_Cancel on the arguments sets a flag and leaves the operation
 * untouched.
 */
#pragma once

// The stand-in engine's downloads: the operation, whose completion or
// interruption (with its reason) the shell may follow, and DownloadStarting's
// arguments.

#include <string>

#include "stand_in/internals.h"

namespace vanto::test::stand_in::detail {

class DownloadOperation final
    : public ComObject<ComInterface<ICoreWebView2DownloadOperationBase, IID_ICoreWebView2DownloadOperation>> {
public:
    explicit DownloadOperation(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override { return give(state, state_); }
    HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override {
        return give(reason, reason_);
    }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        // There is a single slot, so a second registration replaces the first. The token can
        // therefore be a constant, and remove_StateChanged ignores the one it gets.
        on_state_ = ComPtr<ICoreWebView2StateChangedEventHandler>::retain(handler);
        token->value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override { return drop(on_state_); }
    // Cancelling ends it interrupted, as the user's own cancel does
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation#cancel).
    HRESULT STDMETHODCALLTYPE Cancel() override {
        // Once completed or interrupted, a download keeps its state and reason: a late Cancel
        // raises no event and still returns S_OK.
        if (state_ == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
        return S_OK;
    }
    void complete() { change_to(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED); }
    // The engine stops the download for good (a network or file error, the
    // user, the engine's own end): the file is not there.
    void interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
        // The reason is stored before change_to() because that call invokes the handler, which may
        // ask for it at once. In the other order the handler of a first interruption would still
        // read NONE.
        reason_ = reason;
        change_to(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    }

private:
    void change_to(COREWEBVIEW2_DOWNLOAD_STATE state) {
        // The state is set before the handler runs, so get_State called on the sender from inside
        // it gives the new value. The event arguments are null, which leaves the sender as the
        // handler's source for state and reason.
        state_ = state;
        if (on_state_) on_state_->Invoke(this, nullptr);
    }

    std::wstring uri_;
    COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    ComPtr<ICoreWebView2StateChangedEventHandler> on_state_;
};

class DownloadArgs final
    : public ComObject<
          ComInterface<ICoreWebView2DownloadStartingEventArgsBase, IID_ICoreWebView2DownloadStartingEventArgs>> {
public:
    // The path given here is what get_ResultFilePath answers until a handler puts another.
    DownloadArgs(ComPtr<ICoreWebView2DownloadOperation> operation, std::wstring path)
        : operation_(std::move(operation)), path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
        return give_object(operation, operation_);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel, cancel_); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return store(cancel_, cancel); }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return copy_out(path_, path); }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override { return store(path_, path); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return store(handled_, handled); }
    // Returns a snapshot: a put made after this call does not alter an outcome already taken. A
    // null path put earlier shows up as an empty string, since store() turns null into empty.
    DownloadOutcome outcome() const { return DownloadOutcome{cancel_ != FALSE, handled_ != FALSE, path_}; }

private:
    ComPtr<ICoreWebView2DownloadOperation> operation_;
    std::wstring path_;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

}  // namespace vanto::test::stand_in::detail
