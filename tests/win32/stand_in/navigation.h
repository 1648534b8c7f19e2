/*
 * Supplies the event arguments for navigations and new windows, and declares the function that
 * starts a navigation. An arguments object is filled at construction, handed to a handler that
 * reads it and may set its cancel or handled flag, and then queried by the engine side through
 * plain accessors such as cancelled() and handled(). start_navigation() follows that path: it
 * reads cancelled() as soon as Invoke returns, so the decision has to be made inside the handler.
 */
#pragma once

// The stand-in engine's navigations: NavigationStarting's and
// NavigationCompleted's arguments, a page's request for a new window and the
// features it asks for, and the start of a top-level navigation.

#include <string>

#include "stand_in/requests.h"

namespace vanto::test::stand_in::detail {

class NavigationArgs final
    : public ComObject<
          ComInterface<ICoreWebView2NavigationStartingEventArgsBase, IID_ICoreWebView2NavigationStartingEventArgs>> {
public:
    // Referer and user_initiated default to a navigation with no referring page that the user did
    // not start.
    NavigationArgs(std::wstring uri, UINT64 id, std::wstring referer = {}, bool user_initiated = false)
        : uri_(std::move(uri)), id_(id), referer_(std::move(referer)), user_initiated_(user_initiated) {}
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override { return give(user, user_initiated_); }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
        // Every call builds a fresh headers object from the stored referer, so changes a handler
        // makes to one do not come back to these arguments.
        std::map<std::wstring, std::wstring> values;
        // Without a referer the header is left out altogether, rather than sent with an empty
        // value.
        if (!referer_.empty()) values[L"Referer"] = referer_;
        *headers = make<Headers>(std::move(values)).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give(id, id_); }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel, cancel_); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return store(cancel_, cancel); }
    bool cancelled() const { return cancel_ != FALSE; }

private:
    std::wstring uri_;
    UINT64 id_;
    std::wstring referer_;
    bool user_initiated_;
    BOOL cancel_ = FALSE;
};

class CompletedArgs final
    : public ComObject<
          ComInterface<ICoreWebView2NavigationCompletedEventArgsBase, IID_ICoreWebView2NavigationCompletedEventArgs>> {
public:
    // Success and status are stored as given and neither is derived from the other, so the caller
    // has to pass a matching pair.
    CompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
        : id_(id), success_(success), status_(status) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override { return give(success, success_); }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        return give(status, status_);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give(id, id_); }

private:
    UINT64 id_;
    bool success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

// Overrides nothing, so its answers are those of the base class. Its use here is as an object
// whose references NewWindowArgs can count.
class WindowFeatures final
    : public ComObject<ComInterface<ICoreWebView2WindowFeaturesBase, IID_ICoreWebView2WindowFeatures>> {};

class NewWindowArgs final
    : public ComObject<
          ComInterface<ICoreWebView2NewWindowRequestedEventArgsBase, IID_ICoreWebView2NewWindowRequestedEventArgs>> {
public:
    explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return store(handled_, handled); }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override {
        *features = features_.get();
        // The pointer handed out is raw, so the caller's reference is added by hand. give_object()
        // does not fit, as it needs the ComPtr and the out-parameter to name the same interface.
        features_->AddRef();
        return S_OK;
    }
    bool handled() const { return handled_ != FALSE; }
    // References the shell still holds on the features after the event.
    ULONG features_held() const {
        // Release returns the count that remains, so the AddRef and Release pair reads it without
        // changing it. The 1 subtracted is the reference features_ holds itself: with one kept by
        // the shell the count goes 2, 3, 2 and the result is 1.
        features_->AddRef();
        return features_->Release() - 1;
    }

private:
    std::wstring uri_;
    BOOL handled_ = FALSE;
    // Each request gets its own features object, so the count is not mixed with that of another
    // request.
    ComPtr<WindowFeatures> features_ = make<WindowFeatures>();
};

// Raises NavigationStarting for `uri`, as the engine does before any request;
// the page changes when the shell lets it go ahead.
bool start_navigation(EngineRecord& record, ICoreWebView2* view, const std::wstring& uri, const std::wstring& page,
                      const std::wstring& referer = {}, bool user_initiated = false);

}  // namespace vanto::test::stand_in::detail
