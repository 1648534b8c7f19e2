#include "stand_in/stand_in_engine.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>

#include "shell/win32/com_object.h"
#include "stand_in/webview2_bases.h"
#include "web/url.h"
#include "win32_test_support.h"

namespace vanto::test::stand_in {

namespace {

using shell::win32::ComInterface;
using shell::win32::ComObject;

// Completion handlers run later, from the thread's message loop, as the
// engine's do. A message-only window carries them.
class Later {
public:
    static void run(std::function<void()> work) {
        Later& self = instance();
        self.queue_.push_back(std::move(work));
        ::PostMessageW(self.window_, WM_APP, 0, 0);
    }

private:
    Later() {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"vanto-stand-in-engine";
        ::RegisterClassW(&window_class);
        window_ = ::CreateWindowExW(0, L"vanto-stand-in-engine", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    window_class.hInstance, nullptr);
    }
    static Later& instance() {
        static Later later;
        return later;
    }
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message != WM_APP) return ::DefWindowProcW(window, message, wparam, lparam);
        Later& self = instance();
        if (!self.queue_.empty()) {
            auto work = std::move(self.queue_.front());
            self.queue_.pop_front();
            work();
        }
        return 0;
    }
    HWND window_ = nullptr;
    std::deque<std::function<void()>> queue_;
};

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    *out = copy;
    return S_OK;
}

std::wstring take(LPWSTR text) {
    std::wstring copy = text != nullptr ? text : L"";
    ::CoTaskMemFree(text);
    return copy;
}

template <typename T, typename... Args>
ComPtr<T> make(Args&&... args) {
    return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

class Headers final
    : public ComObject<ComInterface<ICoreWebView2HttpRequestHeadersBase, IID_ICoreWebView2HttpRequestHeaders>> {
public:
    explicit Headers(std::map<std::wstring, std::wstring> values) : values_(std::move(values)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        auto found = values_.find(name);
        if (found == values_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return copy_out(found->second, value);
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
        *contains = values_.count(name) != 0 ? TRUE : FALSE;
        return S_OK;
    }

private:
    std::map<std::wstring, std::wstring> values_;
};

class Request final
    : public ComObject<ComInterface<ICoreWebView2WebResourceRequestBase, IID_ICoreWebView2WebResourceRequest>> {
public:
    Request(std::wstring uri, std::wstring method, std::map<std::wstring, std::wstring> headers, std::string body)
        : uri_(std::move(uri)), method_(std::move(method)), headers_(std::move(headers)), body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return copy_out(method_, method); }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        // A request without a body has no content stream.
        *content = body_.empty() ? nullptr
                                 : ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                                       static_cast<UINT>(body_.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        *headers = make<Headers>(headers_).detach();
        return S_OK;
    }

private:
    std::wstring uri_;
    std::wstring method_;
    std::map<std::wstring, std::wstring> headers_;
    std::string body_;
};

class StandInResponse final
    : public ComObject<ComInterface<ICoreWebView2WebResourceResponseBase, IID_ICoreWebView2WebResourceResponse>> {
public:
    StandInResponse(int status, std::wstring headers, std::string body)
        : status_(status), headers_(std::move(headers)), body_(std::move(body)) {}
    Response read() const { return Response{true, status_, headers_, body_}; }

private:
    int status_;
    std::wstring headers_;
    std::string body_;
};

class Deferral final : public ComObject<ComInterface<ICoreWebView2DeferralBase, IID_ICoreWebView2Deferral>> {
public:
    HRESULT STDMETHODCALLTYPE Complete() override {
        if (completed) return E_UNEXPECTED;
        completed = true;
        return S_OK;
    }
    bool completed = false;
};

class ResourceArgs final : public ComObject<ComInterface<ICoreWebView2WebResourceRequestedEventArgsBase,
                                                         IID_ICoreWebView2WebResourceRequestedEventArgs>> {
public:
    explicit ResourceArgs(ICoreWebView2WebResourceRequest* request,
                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH)
        : request_(ComPtr<ICoreWebView2WebResourceRequest>::retain(request)), context_(context) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        *request = ComPtr<ICoreWebView2WebResourceRequest>(request_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        response_ = ComPtr<ICoreWebView2WebResourceResponse>::retain(response);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (deferral_) return E_UNEXPECTED;
        deferral_ = make<Deferral>();
        deferral_->AddRef();
        *deferral = deferral_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        *context = context_;
        return S_OK;
    }
    bool deferred() const { return static_cast<bool>(deferral_); }
    bool completed() const { return deferral_ && deferral_->completed; }
    Response response() const {
        if (!response_) return {};
        return static_cast<StandInResponse*>(response_.get())->read();
    }

private:
    ComPtr<ICoreWebView2WebResourceRequest> request_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
    ComPtr<ICoreWebView2WebResourceResponse> response_;
    ComPtr<Deferral> deferral_;
};

class NavigationArgs final
    : public ComObject<
          ComInterface<ICoreWebView2NavigationStartingEventArgsBase, IID_ICoreWebView2NavigationStartingEventArgs>> {
public:
    NavigationArgs(std::wstring uri, UINT64 id, std::wstring referer = {}, bool user_initiated = false)
        : uri_(std::move(uri)), id_(id), referer_(std::move(referer)), user_initiated_(user_initiated) {}
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
        *user = user_initiated_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
        std::map<std::wstring, std::wstring> values;
        if (!referer_.empty()) values[L"Referer"] = referer_;
        *headers = make<Headers>(std::move(values)).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = id_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    bool cancelled() const { return cancel_ != FALSE; }

private:
    std::wstring uri_;
    UINT64 id_;
    std::wstring referer_;
    bool user_initiated_;
    BOOL cancel_ = FALSE;
};

class DownloadOperation final
    : public ComObject<ComInterface<ICoreWebView2DownloadOperationBase, IID_ICoreWebView2DownloadOperation>> {
public:
    explicit DownloadOperation(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
        *state = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        on_state_ = ComPtr<ICoreWebView2StateChangedEventHandler>::retain(handler);
        token->value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override {
        on_state_.reset();
        return S_OK;
    }
    void complete() {
        state_ = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
        if (on_state_) on_state_->Invoke(this, nullptr);
    }

private:
    std::wstring uri_;
    COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    ComPtr<ICoreWebView2StateChangedEventHandler> on_state_;
};

class DownloadArgs final
    : public ComObject<
          ComInterface<ICoreWebView2DownloadStartingEventArgsBase, IID_ICoreWebView2DownloadStartingEventArgs>> {
public:
    DownloadArgs(ComPtr<ICoreWebView2DownloadOperation> operation, std::wstring path)
        : operation_(std::move(operation)), path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
        *operation = ComPtr<ICoreWebView2DownloadOperation>(operation_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return copy_out(path_, path); }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        path_ = path != nullptr ? path : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    DownloadOutcome outcome() const { return DownloadOutcome{cancel_ != FALSE, handled_ != FALSE, path_}; }

private:
    ComPtr<ICoreWebView2DownloadOperation> operation_;
    std::wstring path_;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

class CompletedArgs final
    : public ComObject<
          ComInterface<ICoreWebView2NavigationCompletedEventArgsBase, IID_ICoreWebView2NavigationCompletedEventArgs>> {
public:
    CompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
        : id_(id), success_(success), status_(status) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
        *success = success_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = id_;
        return S_OK;
    }

private:
    UINT64 id_;
    bool success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class ProcessFailedArgs final
    : public ComObject<ComInterface<ICoreWebView2ProcessFailedEventArgsBase, IID_ICoreWebView2ProcessFailedEventArgs>> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        *kind = kind_;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class DialogArgs final
    : public ComObject<
          ComInterface<ICoreWebView2ScriptDialogOpeningEventArgsBase, IID_ICoreWebView2ScriptDialogOpeningEventArgs>> {
public:
    DialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message, std::wstring default_text, std::wstring uri)
        : kind_(kind), message_(std::move(message)), default_text_(std::move(default_text)), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override { return copy_out(message_, message); }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override { return copy_out(default_text_, text); }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override { return copy_out(result_text_, text); }
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
        result_text_ = text != nullptr ? text : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Accept() override {
        accepted_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (deferral_) return E_UNEXPECTED;
        deferral_ = make<Deferral>();
        deferral_->AddRef();
        *deferral = deferral_.get();
        return S_OK;
    }
    bool answered() const { return !deferral_ || deferral_->completed; }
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

class PermissionArgs final
    : public ComObject<ComInterface<
          ICoreWebView2PermissionRequestedEventArgs3Base, IID_ICoreWebView2PermissionRequestedEventArgs,
          IID_ICoreWebView2PermissionRequestedEventArgs2, IID_ICoreWebView2PermissionRequestedEventArgs3>> {
public:
    PermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated)
        : uri_(std::move(uri)), kind_(kind), user_initiated_(user_initiated) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override {
        *user_initiated = user_initiated_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
        *state = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
        // The answer is read when the handler returns or the deferral completes; a later one is too late.
        if (answered()) return E_UNEXPECTED;
        state_ = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* saves) override {
        *saves = saves_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL saves) override {
        saves_ = saves != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (deferral_) return E_UNEXPECTED;
        // Handled must be set before a deferral is taken
        // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs2).
        handled_at_deferral_ = handled_;
        deferral_ = make<Deferral>();
        deferral_->AddRef();
        *deferral = deferral_.get();
        return S_OK;
    }
    bool handled() const { return deferral_ ? handled_at_deferral_ : handled_; }
    void handler_returned() { returned_ = true; }
    bool answered() const { return returned_ && (!deferral_ || deferral_->completed); }
    PermissionOutcome outcome() const {
        return PermissionOutcome{true, static_cast<bool>(deferral_), answered(), state_, saves_, RaisedEvents{}};
    }

private:
    std::wstring uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    bool user_initiated_;
    COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    bool saves_ = true;
    bool handled_ = false;
    bool handled_at_deferral_ = false;
    bool returned_ = false;
    ComPtr<Deferral> deferral_;
};

// The arguments of getDisplayMedia's ScreenCaptureStarting
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2screencapturestartingeventargs):
// Cancel gives the page NotAllowedError and shows no picker; Handled, set in a
// frame's handler, keeps the web view's handlers from being invoked, and must
// be set before a deferral is taken.
class FrameInfo final : public ComObject<ComInterface<ICoreWebView2FrameInfoBase, IID_ICoreWebView2FrameInfo>> {
public:
    explicit FrameInfo(std::wstring source) : source_(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(L"", name); }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return copy_out(source_, source); }

private:
    std::wstring source_;
};

class ScreenCaptureArgs final : public ComObject<ComInterface<ICoreWebView2ScreenCaptureStartingEventArgsBase,
                                                              IID_ICoreWebView2ScreenCaptureStartingEventArgs>> {
public:
    explicit ScreenCaptureArgs(std::wstring source) : source_(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        if (answered()) return E_UNEXPECTED;
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** info) override {
        *info = make<FrameInfo>(source_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (deferral_) return E_UNEXPECTED;
        // Handled is read as the deferral is taken.
        handled_at_deferral_ = handled_;
        deferral_ = make<Deferral>();
        deferral_->AddRef();
        *deferral = deferral_.get();
        return S_OK;
    }
    bool handled() const { return deferral_ ? handled_at_deferral_ : handled_; }
    void handler_returned() { returned_ = true; }
    bool answered() const { return returned_ && (!deferral_ || deferral_->completed); }
    bool deferred() const { return static_cast<bool>(deferral_); }
    bool cancelled() const { return cancel_; }

private:
    std::wstring source_;
    bool cancel_ = false;
    bool handled_ = false;
    bool handled_at_deferral_ = false;
    bool returned_ = false;
    ComPtr<Deferral> deferral_;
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
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2FramePermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return hold(on_permission, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
        on_permission.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ScreenCaptureStarting(ICoreWebView2FrameScreenCaptureStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
        return hold(on_capture, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ScreenCaptureStarting(EventRegistrationToken) override {
        on_capture.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                                            EventRegistrationToken* token) override {
        return hold(on_destroyed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken) override {
        on_destroyed.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) override {
        *destroyed = destroyed_ ? TRUE : FALSE;
        return S_OK;
    }
    void destroy() {
        destroyed_ = true;
        if (auto handler = on_destroyed) handler->Invoke(this, nullptr);
    }
    ComPtr<ICoreWebView2FramePermissionRequestedEventHandler> on_permission;
    ComPtr<ICoreWebView2FrameScreenCaptureStartingEventHandler> on_capture;
    ComPtr<ICoreWebView2FrameDestroyedEventHandler> on_destroyed;

private:
    template <typename Handler>
    static HRESULT hold(ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) return E_POINTER;
        slot = ComPtr<Handler>::retain(handler);
        token->value = reinterpret_cast<INT64>(handler);
        return S_OK;
    }
    std::wstring name_;
    bool destroyed_ = false;
};

class FrameCreatedArgs final
    : public ComObject<ComInterface<ICoreWebView2FrameCreatedEventArgsBase, IID_ICoreWebView2FrameCreatedEventArgs>> {
public:
    explicit FrameCreatedArgs(ComPtr<ICoreWebView2Frame> frame) : frame_(std::move(frame)) {}
    HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override {
        *frame = ComPtr<ICoreWebView2Frame>(frame_).detach();
        return S_OK;
    }

private:
    ComPtr<ICoreWebView2Frame> frame_;
};

// Each setting as ICoreWebView2Settings and its continuations describe it
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2settings,
// .../icorewebview2settings3, .../icorewebview2settings6).
class Settings final
    : public ComObject<ComInterface<ICoreWebView2Settings6Base, IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2,
                                    IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5,
                                    IID_ICoreWebView2Settings6>> {
public:
    explicit Settings(std::shared_ptr<EngineRecord> record) : record_(std::move(record)) {}
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* enabled) override {
        return read(record_->default_script_dialogs, enabled);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) override {
        return write(record_->default_script_dialogs, enabled);
    }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* enabled) override { return read(record_->dev_tools, enabled); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override { return write(record_->dev_tools, enabled); }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* enabled) override { return read(record_->status_bar, enabled); }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) override { return write(record_->status_bar, enabled); }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) override {
        return read(record_->default_context_menus, enabled);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override {
        return write(record_->default_context_menus, enabled);
    }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) override {
        return read(record_->zoom_control, enabled);
    }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) override {
        return write(record_->zoom_control, enabled);
    }
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* enabled) override {
        return read(record_->browser_accelerator_keys, enabled);
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) override {
        return write(record_->browser_accelerator_keys, enabled);
    }
    HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* enabled) override {
        return read(record_->swipe_navigation, enabled);
    }
    HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL enabled) override {
        return write(record_->swipe_navigation, enabled);
    }

private:
    static HRESULT read(bool value, BOOL* out) {
        if (out == nullptr) return E_POINTER;
        *out = value ? TRUE : FALSE;
        return S_OK;
    }
    static HRESULT write(bool& value, BOOL in) {
        value = in != FALSE;
        return S_OK;
    }
    std::shared_ptr<EngineRecord> record_;
};

// The engine's context menu: its items by unlocalized name, the English label
// in lower camel case, "spellCheck" for spelling suggestions and "custom" for
// the host's own; a custom item raises CustomItemSelected when chosen
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2contextmenuitem).
class MenuItem final
    : public ComObject<ComInterface<ICoreWebView2ContextMenuItemBase, IID_ICoreWebView2ContextMenuItem>> {
public:
    MenuItem(std::wstring name, std::wstring label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind, INT32 id)
        : name_(std::move(name)), label_(std::move(label)), kind_(kind), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(name_, name); }
    HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* label) override { return copy_out(label_, label); }
    HRESULT STDMETHODCALLTYPE get_CommandId(INT32* id) override {
        *id = id_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) override {
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* enabled) override {
        *enabled = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        if (name_ != L"custom") return E_INVALIDARG;
        if (handler == nullptr || token == nullptr) return E_POINTER;
        on_selected_ = ComPtr<ICoreWebView2CustomItemSelectedEventHandler>::retain(handler);
        token->value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken) override {
        on_selected_.reset();
        return S_OK;
    }
    const std::wstring& name() const { return name_; }
    const std::wstring& label() const { return label_; }
    void select() {
        if (on_selected_) on_selected_->Invoke(this, nullptr);
    }

private:
    std::wstring name_;
    std::wstring label_;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
    INT32 id_;
    ComPtr<ICoreWebView2CustomItemSelectedEventHandler> on_selected_;
};

class MenuItems final
    : public ComObject<
          ComInterface<ICoreWebView2ContextMenuItemCollectionBase, IID_ICoreWebView2ContextMenuItemCollection>> {
public:
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
        *count = static_cast<UINT32>(items_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) override {
        if (index >= items_.size()) return E_INVALIDARG;
        *item = ComPtr<ICoreWebView2ContextMenuItem>(items_[index]).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        if (index >= items_.size()) return E_INVALIDARG;
        items_.erase(items_.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* item) override {
        if (item == nullptr) return E_POINTER;
        if (index > items_.size()) return E_INVALIDARG;
        items_.insert(items_.begin() + index, ComPtr<ICoreWebView2ContextMenuItem>::retain(item));
        return S_OK;
    }
    void add(std::wstring name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND) {
        const INT32 id = static_cast<INT32>(items_.size()) + 1;
        std::wstring label = name;
        items_.push_back(ComPtr<ICoreWebView2ContextMenuItem>::adopt(new MenuItem(std::move(name), std::move(label), kind, id)));
    }
    void separate() { add(L"separator", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR); }
    std::vector<std::wstring> names() const {
        std::vector<std::wstring> shown;
        for (const auto& item : items_) {
            const auto* entry = static_cast<const MenuItem*>(item.get());
            // The host's own items by their label.
            shown.push_back(entry->name() == L"separator" ? L"-"
                            : entry->name() == L"custom"  ? entry->label()
                                                          : entry->name());
        }
        return shown;
    }
    MenuItem* find(const std::wstring& name) const {
        for (const auto& item : items_) {
            auto* entry = static_cast<MenuItem*>(item.get());
            if (entry->name() == name || (entry->name() == L"custom" && entry->label() == name)) return entry;
        }
        return nullptr;
    }

private:
    std::vector<ComPtr<ICoreWebView2ContextMenuItem>> items_;
};

class ContextMenuTarget final
    : public ComObject<ComInterface<ICoreWebView2ContextMenuTargetBase, IID_ICoreWebView2ContextMenuTarget>> {
public:
    explicit ContextMenuTarget(MenuTarget target) : target_(std::move(target)) {}
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* kind) override {
        *kind = target_.kind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* value) override { return flag(target_.editable, value); }
    HRESULT STDMETHODCALLTYPE get_IsRequestedForMainFrame(BOOL* value) override {
        return flag(target_.main_frame, value);
    }
    HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL* value) override { return flag(!target_.link.empty(), value); }
    HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR* uri) override { return copy_out(target_.link, uri); }
    HRESULT STDMETHODCALLTYPE get_HasSourceUri(BOOL* value) override { return flag(!target_.source.empty(), value); }
    HRESULT STDMETHODCALLTYPE get_SourceUri(LPWSTR* uri) override { return copy_out(target_.source, uri); }
    HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* value) override { return flag(target_.selection, value); }

private:
    static HRESULT flag(bool value, BOOL* out) {
        *out = value ? TRUE : FALSE;
        return S_OK;
    }
    MenuTarget target_;
};

class ContextMenuArgs final : public ComObject<ComInterface<ICoreWebView2ContextMenuRequestedEventArgsBase,
                                                            IID_ICoreWebView2ContextMenuRequestedEventArgs>> {
public:
    ContextMenuArgs(ComPtr<ICoreWebView2ContextMenuItemCollection> items, ComPtr<ICoreWebView2ContextMenuTarget> target)
        : items_(std::move(items)), target_(std::move(target)) {}
    HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) override {
        *items = ComPtr<ICoreWebView2ContextMenuItemCollection>(items_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** target) override {
        *target = ComPtr<ICoreWebView2ContextMenuTarget>(target_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    // Handled, the engine shows nothing and runs only a SelectedCommandId the
    // host gives (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2contextmenurequestedeventargs#put_handled).
    bool shown() const {
        UINT32 count = 0;
        items_->get_Count(&count);
        return handled_ == FALSE && count > 0;
    }

private:
    ComPtr<ICoreWebView2ContextMenuItemCollection> items_;
    ComPtr<ICoreWebView2ContextMenuTarget> target_;
    BOOL handled_ = FALSE;
};

// The engine's own menu for `target`, as a browser's: its history and page
// commands, the editing commands in a field (the spelling suggestions first
// for a misspelled word), the link's and the image's commands, and Inspect
// while the developer tools are on.
ComPtr<MenuItems> default_menu(const MenuTarget& target, bool dev_tools) {
    auto menu = make<MenuItems>();
    if (target.editable) {
        for (int i = 0; i < target.spelling_suggestions; ++i) menu->add(L"spellCheck");
        if (target.spelling_suggestions > 0) menu->separate();
        for (const wchar_t* name : {L"undo", L"redo"}) menu->add(name);
        menu->separate();
        for (const wchar_t* name : {L"cut", L"copy", L"paste", L"pasteAsPlainText", L"selectAll"}) menu->add(name);
        menu->separate();
        menu->add(L"emoji");
    } else if (target.selection) {
        menu->add(L"copy");
        menu->add(L"searchTheWebFor");
        menu->separate();
    }
    if (!target.link.empty()) {
        for (const wchar_t* name : {L"openLinkInNewWindow", L"saveLinkAs", L"copyLink"}) menu->add(name);
        menu->separate();
    }
    if (target.kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE) {
        for (const wchar_t* name : {L"openImageInNewWindow", L"saveImageAs", L"copyImage", L"copyImageLink"}) {
            menu->add(name);
        }
        menu->separate();
    }
    if (!target.editable && !target.selection && target.link.empty() &&
        target.kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE) {
        for (const wchar_t* name : {L"back", L"forward", L"reload"}) menu->add(name);
        menu->separate();
        for (const wchar_t* name : {L"saveAs", L"print", L"share"}) menu->add(name);
        menu->separate();
    }
    if (dev_tools) menu->add(L"inspect");
    return menu;
}

// Offers `target`'s menu to `handler`; the menu shows unless the handler took it.
MenuOutcome offer_context_menu(ICoreWebView2* view, const MenuTarget& target, bool dev_tools,
                               const std::function<HRESULT(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs*)>& handler,
                               ComPtr<ICoreWebView2ContextMenuItemCollection>* shown_menu) {
    auto menu = default_menu(target, dev_tools);
    auto target_object = make<ContextMenuTarget>(target);
    auto args = make<ContextMenuArgs>(ComPtr<ICoreWebView2ContextMenuItemCollection>::retain(menu.get()),
                                      ComPtr<ICoreWebView2ContextMenuTarget>::retain(target_object.get()));
    MenuOutcome outcome;
    if (handler) {
        outcome.raised = true;
        handler(view, args.get());
    }
    outcome.shown = args->shown();
    if (outcome.shown) outcome.names = menu->names();
    if (shown_menu != nullptr) {
        *shown_menu = outcome.shown ? ComPtr<ICoreWebView2ContextMenuItemCollection>::retain(menu.get())
                                    : ComPtr<ICoreWebView2ContextMenuItemCollection>();
    }
    return outcome;
}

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
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
        *key = key_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* enabled) override {
        *enabled = browser_key_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL enabled) override {
        browser_key_ = enabled;
        return S_OK;
    }
    bool handled() const { return handled_ != FALSE; }
    bool browser_key() const { return browser_key_ != FALSE; }

private:
    COREWEBVIEW2_KEY_EVENT_KIND kind_;
    UINT key_;
    BOOL handled_ = FALSE;
    BOOL browser_key_;
};

// The engine's zoom range; a factor set outside it is brought inside and reported
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2controller#put_zoomfactor).
constexpr double kLeastZoom = 0.25;
constexpr double kMostZoom = 5.0;

// The user's or the engine's zoom to `factor` on the page shown: the event
// tells the host, which reads the factor from the controller
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2controller#add_zoomfactorchanged).
void zoom_page(EngineRecord& record, double factor) {
    record.zoom = std::clamp(factor, kLeastZoom, kMostZoom);
    ++record.zoom_events;
    if (record.on_zoom_changed) record.on_zoom_changed->Invoke(nullptr, nullptr);
}

class WindowFeatures final
    : public ComObject<ComInterface<ICoreWebView2WindowFeaturesBase, IID_ICoreWebView2WindowFeatures>> {};

class NewWindowArgs final
    : public ComObject<
          ComInterface<ICoreWebView2NewWindowRequestedEventArgsBase, IID_ICoreWebView2NewWindowRequestedEventArgs>> {
public:
    explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override {
        *features = features_.get();
        features_->AddRef();
        return S_OK;
    }
    bool handled() const { return handled_ != FALSE; }
    // References the shell still holds on the features after the event.
    ULONG features_held() const {
        features_->AddRef();
        return features_->Release() - 1;
    }

private:
    std::wstring uri_;
    BOOL handled_ = FALSE;
    ComPtr<WindowFeatures> features_ = make<WindowFeatures>();
};

// An event's one handler, as the shell registers it, kept in the record.
template <typename Handler>
HRESULT keep(ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    slot = ComPtr<Handler>::retain(handler);
    token->value = reinterpret_cast<INT64>(handler);
    return S_OK;
}

template <typename Handler>
HRESULT drop(ComPtr<Handler>& slot) {
    slot.reset();
    return S_OK;
}

// Whether a filter's URI pattern takes `uri`: `*` stands for any run of characters.
bool pattern_takes(std::wstring_view pattern, std::wstring_view uri) {
    if (pattern.empty()) return uri.empty();
    if (pattern.front() == L'*') {
        for (std::size_t skip = 0; skip <= uri.size(); ++skip) {
            if (pattern_takes(pattern.substr(1), uri.substr(skip))) return true;
        }
        return false;
    }
    return !uri.empty() && pattern.front() == uri.front() && pattern_takes(pattern.substr(1), uri.substr(1));
}

// The request for a document that is about to load, raised through
// WebResourceRequested when a filter with the document context takes its URI
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_webresourcerequested):
// what the shell puts there is the document; otherwise the network answers.
std::string request_document(EngineRecord& record, ICoreWebView2* view, const std::wstring& uri) {
    const std::wstring requested = uri.substr(0, uri.find(L'#'));  // no fragment goes out
    const bool filtered = std::any_of(record.filters.begin(), record.filters.end(), [&](const Filter& filter) {
        return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT ||
                filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL) &&
               (filter.sources & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0 &&
               pattern_takes(filter.uri, requested);
    });
    if (!filtered || !record.on_resource) return {};
    auto request = make<Request>(requested, L"GET", std::map<std::wstring, std::wstring>{}, std::string());
    auto args = make<ResourceArgs>(request.get(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    record.on_resource->Invoke(view, args.get());
    const Response response = args->response();
    return response.answered && response.status == 200 ? response.body : std::string();
}

// Raises NavigationStarting for `uri`, as the engine does before any request;
// the page changes when the shell lets it go ahead.
bool start_navigation(EngineRecord& record, ICoreWebView2* view, const std::wstring& uri, const std::wstring& page,
                      const std::wstring& referer = {}, bool user_initiated = false) {
    const UINT64 id = record.last_navigation_id + 1;
    auto args = make<NavigationArgs>(uri, id, referer, user_initiated);
    if (record.on_navigation_starting) record.on_navigation_starting->Invoke(view, args.get());
    const bool cancellable = !(record.about_cancel_ignored && uri.starts_with(L"about:"));
    if (args->cancelled() && cancellable) return false;
    if (record.scripts_pending > 0) ++record.documents_without_scripts;
    record.current_page = page;
    record.current_page_from_string = false;
    record.last_navigation_id = id;
    // A user's zoom holds for the page it was made on; the next one has the
    // web view's own level again
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2controller#put_zoomfactor).
    if (record.zoom != record.host_zoom) zoom_page(record, record.host_zoom);
    const bool fetched = page.starts_with(L"https:") || page.starts_with(L"http:");
    record.served_document = fetched ? request_document(record, view, page) : std::string();
    return true;
}

class WebView final
    : public ComObject<ComInterface<
          ICoreWebView2_27Base, IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3, IID_ICoreWebView2_4,
          IID_ICoreWebView2_5, IID_ICoreWebView2_6, IID_ICoreWebView2_7, IID_ICoreWebView2_8, IID_ICoreWebView2_9,
          IID_ICoreWebView2_10, IID_ICoreWebView2_11, IID_ICoreWebView2_12, IID_ICoreWebView2_13, IID_ICoreWebView2_14,
          IID_ICoreWebView2_15, IID_ICoreWebView2_16, IID_ICoreWebView2_17, IID_ICoreWebView2_18, IID_ICoreWebView2_19,
          IID_ICoreWebView2_20, IID_ICoreWebView2_21, IID_ICoreWebView2_22, IID_ICoreWebView2_23, IID_ICoreWebView2_24,
          IID_ICoreWebView2_25, IID_ICoreWebView2_26, IID_ICoreWebView2_27>> {
public:
    explicit WebView(std::shared_ptr<EngineRecord> record)
        : record_(std::move(record)), generation_(record_->controllers_created) {}

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        *settings = make<Settings>(record_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        if (!live()) return E_UNEXPECTED;
        // The initial document is about:blank until a navigation goes ahead.
        return copy_out(record_->current_page.empty() ? L"about:blank" : record_->current_page, uri);
    }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        if (!live()) return E_UNEXPECTED;
        record_->strings.emplace_back(html);
        // The engine names such a document by a data: URL; its origin is about:blank's
        // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#navigatetostring).
        if (start_navigation(*record_, this, L"data:text/html;charset=utf-8;base64,PCFkb2N0eXBl", L"about:blank")) {
            record_->current_page_from_string = true;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return keep(record_->on_navigation_completed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
        return drop(record_->on_navigation_completed);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        return keep(record_->on_process_failed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
        return drop(record_->on_process_failed);
    }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return keep(record_->on_script_dialog, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
        return drop(record_->on_script_dialog);
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return keep(record_->on_permission_requested, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
        return drop(record_->on_permission_requested);
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                          EventRegistrationToken* token) override {
        return keep(record_->on_frame_navigation_starting, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
        return drop(record_->on_frame_navigation_starting);
    }
    HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        return keep(record_->on_frame_created, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override {
        return drop(record_->on_frame_created);
    }
    HRESULT STDMETHODCALLTYPE add_ScreenCaptureStarting(ICoreWebView2ScreenCaptureStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
        return keep(record_->on_screen_capture, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ScreenCaptureStarting(EventRegistrationToken) override {
        return drop(record_->on_screen_capture);
    }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override {
        return keep(record_->on_full_screen_changed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
        return drop(record_->on_full_screen_changed);
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
        *contains = record_->contains_full_screen ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
        return keep(record_->on_download_starting, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override {
        return drop(record_->on_download_starting);
    }

    HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        return keep(record_->on_context_menu, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken) override {
        return drop(record_->on_context_menu);
    }
    HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) override {
        if (!live()) return E_UNEXPECTED;
        record_->print_dialogs.push_back(kind);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return keep(record_->on_navigation_starting, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
        return drop(record_->on_navigation_starting);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return keep(record_->on_new_window, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
        return drop(record_->on_new_window);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        return keep(record_->on_resource, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
        return drop(record_->on_resource);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override {
        record_->filters.push_back(Filter{uri, context, sources});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        // The script applies to documents created after its handler has
        // reported ("you must wait for the handler before you can be sure that
        // the script is ready to execute on future navigations").
        record_->document_scripts.emplace_back(script);
        ++record_->scripts_pending;
        auto done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler);
        const std::wstring id = std::to_wstring(record_->document_scripts.size());
        auto record = record_;
        const int generation = generation_;
        Later::run([done, id, record, generation] {
            if (generation == record->controllers_created && record->scripts_pending > 0) --record->scripts_pending;
            const HRESULT status = record->script_failure.value_or(S_OK);
            if (done) done->Invoke(status, SUCCEEDED(status) ? id.c_str() : nullptr);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        record_->executed.push_back(ExecutedScript{script, ::GetCurrentThreadId()});
        auto done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler);
        // The script's result, as JSON, comes later through the completion handler.
        const std::wstring result = record_->script_result ? record_->script_result(script) : L"null";
        if (done) Later::run([done, result] { done->Invoke(S_OK, result.c_str()); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (!live()) return E_UNEXPECTED;
        record_->navigations.emplace_back(uri);
        // The navigation begins at once: NavigationStarting comes before any request.
        const std::wstring reported = record_->navigate_reported_as.value_or(uri);
        (void)start_navigation(*record_, this, reported, reported);
        return S_OK;
    }

private:
    // A web view whose browser process ended is closed for good.
    bool live() const { return generation_ == record_->live_controller; }
    std::shared_ptr<EngineRecord> record_;
    int generation_;
};

// The engine draws into child windows of its own in the parent window
// (CoreWebView2Controller.ParentWindow), which take the pointer wherever they
// lie: the parent is not asked WM_NCHITTEST there (WebView2Feedback issues
// 446 and 704). One plain child window stands for them.
HWND create_content_window(HWND parent) {
    static const ATOM content_class = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"vanto-stand-in-web-content";
        return ::RegisterClassW(&window_class);
    }();
    return ::CreateWindowExW(0, MAKEINTATOM(content_class), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                             parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

class Controller final : public ComObject<ComInterface<ICoreWebView2ControllerBase, IID_ICoreWebView2Controller>> {
public:
    Controller(std::shared_ptr<EngineRecord> record, ComPtr<ICoreWebView2> view)
        : record_(std::move(record)), view_(std::move(view)) {
        if (record_->parent != nullptr && ::IsWindow(record_->parent)) {
            content_ = create_content_window(record_->parent);
            record_->content_window = content_;
        }
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        if (closed_) return E_UNEXPECTED;
        *view = ComPtr<ICoreWebView2>(view_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        record_->bounds = bounds;
        if (content_ != nullptr) {
            ::SetWindowPos(content_, HWND_TOP, bounds.left, bounds.top, bounds.right - bounds.left,
                           bounds.bottom - bounds.top, SWP_NOACTIVATE);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        *bounds = record_->bounds;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        record_->visible = visible != FALSE;
        if (content_ != nullptr) ::ShowWindow(content_, visible ? SW_SHOWNA : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
        *visible = record_->visible ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
        ++record_->focus_moves;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
        *factor = record_->zoom;
        return S_OK;
    }
    // The host's factor becomes the web view's own level, across navigations,
    // with no event unless it had to be brought into range.
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
        if (!(factor > 0)) return E_INVALIDARG;
        const double applied = std::clamp(factor, kLeastZoom, kMostZoom);
        record_->host_zoom = applied;
        record_->zoom = applied;
        if (applied != factor) zoom_page(*record_, applied);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
        return keep(record_->on_zoom_changed, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
        return drop(record_->on_zoom_changed);
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                        EventRegistrationToken* token) override {
        return keep(record_->on_accelerator_key, handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
        return drop(record_->on_accelerator_key);
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        closed_ = true;
        record_->closed = true;
        view_.reset();
        remove_content();
        return S_OK;
    }

private:
    ~Controller() override { remove_content(); }
    void remove_content() {
        if (content_ == nullptr) return;
        if (::IsWindow(content_)) ::DestroyWindow(content_);
        if (record_->content_window == content_) record_->content_window = nullptr;
        content_ = nullptr;
    }
    std::shared_ptr<EngineRecord> record_;
    ComPtr<ICoreWebView2> view_;
    HWND content_ = nullptr;
    bool closed_ = false;
};

class Environment final
    : public ComObject<
          ComInterface<ICoreWebView2Environment9Base, IID_ICoreWebView2Environment, IID_ICoreWebView2Environment2,
                       IID_ICoreWebView2Environment3, IID_ICoreWebView2Environment4, IID_ICoreWebView2Environment5,
                       IID_ICoreWebView2Environment6, IID_ICoreWebView2Environment7, IID_ICoreWebView2Environment8,
                       IID_ICoreWebView2Environment9>> {
public:
    explicit Environment(std::shared_ptr<EngineRecord> record)
        : record_(std::move(record)), index_(record_->environments_created) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        if (handler == nullptr) return E_POINTER;
        if (index_ <= record_->ended_environments) {
            // The failure comes through the completion handler, as every outcome does.
            auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
            Later::run([done] { done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr); });
            return S_OK;
        }
        if (record_->controller_failure) {
            // The completion reports the failure, with no controller.
            auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
            const HRESULT failure = *record_->controller_failure;
            ++record_->controllers_refused;
            Later::run([done, failure] { done->Invoke(failure, nullptr); });
            return S_OK;
        }
        record_->parent = parent;
        record_->live_controller = ++record_->controllers_created;
        // The scripts of an earlier web view are not this one's.
        record_->scripts_pending = 0;
        record_->closed = false;
        auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
        auto record = record_;
        Later::run([done, record] {
            auto view = make<WebView>(record);
            auto controller = make<Controller>(record, ComPtr<ICoreWebView2>::retain(view.get()));
            done->Invoke(S_OK, controller.get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        std::string body;
        if (content != nullptr) {
            char chunk[4096];
            ULONG read = 0;
            while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) body.append(chunk, read);
        }
        *response = make<StandInResponse>(status, headers != nullptr ? headers : L"", std::move(body)).detach();
        return S_OK;
    }

    // The host's own item: named "custom", raising CustomItemSelected when chosen
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2environment9).
    HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR label, IStream*, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                                    ICoreWebView2ContextMenuItem** item) override {
        if (label == nullptr || item == nullptr) return E_POINTER;
        *item = new MenuItem(L"custom", label, kind, 1000 + ++custom_items_);
        return S_OK;
    }

private:
    std::shared_ptr<EngineRecord> record_;
    int index_;
    INT32 custom_items_ = 0;
};

// Reads what the shell put into the options, as the engine does when it creates the environment.
void read_options(ICoreWebView2EnvironmentOptions* options, EngineRecord& record) {
    if (options == nullptr) return;
    LPWSTR arguments = nullptr;
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&arguments))) record.additional_arguments = take(arguments);
    ComPtr<ICoreWebView2EnvironmentOptions4> options4;
    if (FAILED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                       reinterpret_cast<void**>(options4.put())))) {
        return;
    }
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    if (FAILED(options4->GetCustomSchemeRegistrations(&count, &registrations))) return;
    for (UINT32 i = 0; i < count; ++i) {
        auto registration = ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(registrations[i]);
        Scheme scheme;
        LPWSTR name = nullptr;
        registration->get_SchemeName(&name);
        scheme.name = take(name);
        BOOL flag = FALSE;
        registration->get_TreatAsSecure(&flag);
        scheme.treat_as_secure = flag != FALSE;
        registration->get_HasAuthorityComponent(&flag);
        scheme.has_authority = flag != FALSE;
        UINT32 origin_count = 0;
        LPWSTR* origins = nullptr;
        if (SUCCEEDED(registration->GetAllowedOrigins(&origin_count, &origins))) {
            for (UINT32 j = 0; j < origin_count; ++j) scheme.allowed_origins.push_back(take(origins[j]));
            ::CoTaskMemFree(origins);
        }
        record.schemes.push_back(std::move(scheme));
    }
    ::CoTaskMemFree(registrations);
}

}  // namespace

Engine::Engine(std::optional<HRESULT> failure)
    : record_(std::make_shared<EngineRecord>()), failure_(failure) {}

Engine::~Engine() = default;

shell::win32::EnvironmentFactory Engine::factory() {
    auto record = record_;
    auto failure = failure_;
    return [record, failure](const wchar_t* folder, ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) -> HRESULT {
        if (handler == nullptr) return E_POINTER;
        if (failure) return *failure;
        ++record->environments_created;
        record->user_data_folder = folder != nullptr ? folder : L"";
        read_options(options, *record);
        auto done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
        Later::run([done, record] {
            auto environment = make<Environment>(record);
            done->Invoke(S_OK, environment.get());
        });
        return S_OK;
    };
}

bool Engine::begin_navigation(const std::wstring& uri, const std::wstring& referer, bool user_initiated) {
    return start_navigation(*record_, nullptr, uri, uri, referer, user_initiated);
}

void Engine::begin_frame_navigation(const std::wstring& uri, const std::wstring& referer, bool user_initiated) {
    auto args = make<NavigationArgs>(uri, record_->last_navigation_id + 100, referer, user_initiated);
    if (record_->on_frame_navigation_starting) record_->on_frame_navigation_starting->Invoke(nullptr, args.get());
}

DownloadOutcome Engine::start_download(const std::wstring& uri, const std::wstring& suggested_path) {
    auto operation = make<DownloadOperation>(uri);
    download_ = ComPtr<ICoreWebView2DownloadOperation>::retain(operation.get());
    auto args = make<DownloadArgs>(download_, suggested_path);
    if (record_->on_download_starting) record_->on_download_starting->Invoke(nullptr, args.get());
    return args->outcome();
}

void Engine::complete_download() {
    if (download_) static_cast<DownloadOperation*>(download_.get())->complete();
}

void Engine::complete_navigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    auto args = make<CompletedArgs>(record_->last_navigation_id, success, status);
    if (record_->on_navigation_completed) record_->on_navigation_completed->Invoke(nullptr, args.get());
}

void Engine::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // The web view goes with its browser process (its state becomes Closed).
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        record_->live_controller = 0;
        if (record_->environment_ends_with_browser) record_->ended_environments = record_->environments_created;
    }
    auto args = make<ProcessFailedArgs>(kind);
    if (record_->on_process_failed) record_->on_process_failed->Invoke(nullptr, args.get());
}

DialogOutcome Engine::open_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message,
                                  const std::wstring& default_text, const std::wstring& uri) {
    // The event is raised only while the engine's own dialogs are turned off.
    if (record_->default_script_dialogs || !record_->on_script_dialog) return {};
    auto args = make<DialogArgs>(kind, message, default_text, uri);
    record_->on_script_dialog->Invoke(nullptr, args.get());
    (void)test::pump_messages_until([&] { return args->answered(); }, 10000);
    return args->outcome();
}

PermissionOutcome Engine::request_permission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind,
                                             bool user_initiated) {
    if (!record_->on_permission_requested) return {};
    auto args = make<PermissionArgs>(uri, kind, user_initiated);
    record_->on_permission_requested->Invoke(nullptr, args.get());
    args->handler_returned();
    (void)test::pump_messages_until([&] { return args->answered(); }, 10000);
    return args->outcome();
}

MenuOutcome Engine::request_context_menu(const MenuTarget& target, bool page_handles) {
    // A page that takes the contextmenu event has disabled the menu: nothing is raised
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_11#add_contextmenurequested).
    shown_menu_.reset();
    if (page_handles) return {};
    auto handler = record_->on_context_menu;
    return offer_context_menu(
        nullptr, target, record_->dev_tools,
        handler ? std::function<HRESULT(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs*)>(
                      [handler](ICoreWebView2* view, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                          return handler->Invoke(view, args);
                      })
                : nullptr,
        &shown_menu_);
}

bool Engine::choose_menu_item(const std::wstring& name) {
    if (!shown_menu_) return false;
    // The menu closes as the item is chosen; the item lives until its event has run.
    auto item = ComPtr<ICoreWebView2ContextMenuItem>::retain(static_cast<MenuItems*>(shown_menu_.get())->find(name));
    shown_menu_.reset();
    if (!item) return false;
    static_cast<MenuItem*>(item.get())->select();
    return true;
}

namespace {

// The browser's own features on keys, as AreBrowserAcceleratorKeysEnabled lists them
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2settings3):
// find, print, reload, zoom, the developer tools, back and forward; and saving the page.
std::wstring browser_feature(const KeyPress& press, const EngineRecord& record) {
    const bool control = press.control && !press.alt;
    const bool plain = !press.control && !press.alt && !press.shift;
    switch (press.key) {
    case 'F': return control && !press.shift ? L"find" : L"";
    case VK_F3: return plain ? L"find" : L"";
    case 'P': return control && !press.shift ? L"print" : L"";
    case 'R': return control ? (press.shift ? L"reload past the cache" : L"reload") : L"";
    case VK_F5:
        if (press.alt) return L"";
        return press.shift || press.control ? L"reload past the cache" : L"reload";
    case VK_OEM_PLUS:
    case VK_ADD:
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
    case '0':
    case VK_NUMPAD0: return control && record.zoom_control ? L"zoom" : L"";
    case 'C':
    case 'I': return control && press.shift && record.dev_tools ? L"developer tools" : L"";
    case VK_F12: return plain && record.dev_tools ? L"developer tools" : L"";
    case VK_LEFT: return press.alt && !press.control ? L"back" : L"";
    case VK_RIGHT: return press.alt && !press.control ? L"forward" : L"";
    case VK_BROWSER_BACK: return L"back";
    case VK_BROWSER_FORWARD: return L"forward";
    case 'S': return control && !press.shift ? L"save page" : L"";
    default: return L"";
    }
}

// The engine's own zoom steps (the browser's, past 300 % and below 50 %).
double engine_zoom_step(double factor, UINT key, double host_zoom) {
    static constexpr double kLevels[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                         1.25, 1.5,  1.75, 2.0, 2.5, 3.0, 4.0, 5.0};
    // Ctrl+0 goes back to the web view's own level.
    if (key == '0' || key == VK_NUMPAD0) return host_zoom;
    const bool in = key == VK_OEM_PLUS || key == VK_ADD;
    if (in) {
        for (const double level : kLevels) {
            if (level > factor + 0.001) return level;
        }
        return kLevels[std::size(kLevels) - 1];
    }
    for (auto level = std::rbegin(kLevels); level != std::rend(kLevels); ++level) {
        if (*level < factor - 0.001) return *level;
    }
    return kLevels[0];
}

}  // namespace

KeyOutcome Engine::press_key(const KeyPress& press) {
    EngineRecord& record = *record_;
    KeyOutcome outcome;
    // Raised first, for a key with Ctrl or Alt held or one that types no character; Handled
    // stops it there. Otherwise the browser's feature for it acts, if it has one and may,
    // and the page gets any key the browser left
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2acceleratorkeypressedeventargs).
    const bool accelerator = press.control || press.alt || ::MapVirtualKeyW(press.key, MAPVK_VK_TO_CHAR) == 0;
    auto args = make<KeyArgs>(press.alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                        : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN,
                              press.key, record.browser_accelerator_keys);
    if (accelerator && record.on_accelerator_key) {
        // The modifiers are the thread's keyboard state while the key's message is handled.
        BYTE before[256] = {};
        ::GetKeyboardState(before);
        BYTE held[256];
        std::memcpy(held, before, sizeof held);
        held[VK_CONTROL] = press.control ? 0x80 : 0;
        held[VK_SHIFT] = press.shift ? 0x80 : 0;
        held[VK_MENU] = press.alt ? 0x80 : 0;
        ::SetKeyboardState(held);
        outcome.raised = true;
        record.on_accelerator_key->Invoke(nullptr, args.get());
        ::SetKeyboardState(before);
    }
    outcome.handled = args->handled();
    if (outcome.handled) return outcome;
    if (args->browser_key()) outcome.engine_action = browser_feature(press, record);
    if (outcome.engine_action.empty()) {
        outcome.page_received = true;
        record.page_keys.push_back(press.key);
        return outcome;
    }
    record.engine_key_actions.push_back(outcome.engine_action);
    if (outcome.engine_action == L"zoom") zoom_page(record, engine_zoom_step(record.zoom, press.key, record.host_zoom));
    return outcome;
}

void Engine::user_zoom(double factor) {
    if (record_->zoom_control) zoom_page(*record_, factor);
}

MenuOutcome run_context_menu(
    const MenuTarget& target, bool dev_tools,
    const std::function<HRESULT(ICoreWebView2Environment*, ICoreWebView2ContextMenuRequestedEventArgs*)>& handler) {
    auto environment = make<Environment>(std::make_shared<EngineRecord>());
    return offer_context_menu(
        nullptr, target, dev_tools,
        [&](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
            return handler(environment.get(), args);
        },
        nullptr);
}

PermissionOutcome Engine::request_permission_in(std::optional<int> frame, const std::wstring& uri,
                                                COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated) {
    auto args = make<PermissionArgs>(uri, kind, user_initiated);
    RaisedEvents raised;
    if (frame) {
        auto* target = static_cast<Frame*>(frames_.at(static_cast<std::size_t>(*frame)).get());
        if (auto handler = target->on_permission) {
            raised.frame = true;
            handler->Invoke(target, args.get());
        }
    }
    if (!args->handled() && record_->on_permission_requested) {
        raised.web_view = true;
        record_->on_permission_requested->Invoke(nullptr, args.get());
    }
    args->handler_returned();
    (void)test::pump_messages_until([&] { return args->answered(); }, 10000);
    PermissionOutcome outcome = args->outcome();
    outcome.raised = raised.frame || raised.web_view;
    outcome.events = raised;
    return outcome;
}

ScreenCaptureOutcome Engine::start_screen_capture(std::optional<int> frame, const std::wstring& uri) {
    auto args = make<ScreenCaptureArgs>(uri);
    RaisedEvents raised;
    if (frame) {
        auto* target = static_cast<Frame*>(frames_.at(static_cast<std::size_t>(*frame)).get());
        if (auto handler = target->on_capture) {
            raised.frame = true;
            handler->Invoke(target, args.get());
        }
    }
    if (!args->handled() && record_->on_screen_capture) {
        raised.web_view = true;
        record_->on_screen_capture->Invoke(nullptr, args.get());
    }
    args->handler_returned();
    (void)test::pump_messages_until([&] { return args->answered(); }, 10000);
    return ScreenCaptureOutcome{raised, args->deferred(), args->answered(), args->cancelled()};
}

int Engine::create_frame(const std::wstring& name) {
    auto frame = make<Frame>(name);
    frames_.push_back(ComPtr<ICoreWebView2Frame>::retain(frame.get()));
    auto args = make<FrameCreatedArgs>(ComPtr<ICoreWebView2Frame>::retain(frame.get()));
    if (record_->on_frame_created) record_->on_frame_created->Invoke(nullptr, args.get());
    return static_cast<int>(frames_.size() - 1);
}

void Engine::destroy_frame(int frame) {
    static_cast<Frame*>(frames_.at(static_cast<std::size_t>(frame)).get())->destroy();
}

int Engine::frame_handlers(int frame) const {
    const auto* target = static_cast<const Frame*>(frames_.at(static_cast<std::size_t>(frame)).get());
    return (target->on_permission ? 1 : 0) + (target->on_capture ? 1 : 0);
}

void Engine::set_full_screen(bool contains) {
    // Raised when ContainsFullScreenElement changes
    // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_containsfullscreenelementchanged).
    if (record_->contains_full_screen == contains) return;
    record_->contains_full_screen = contains;
    if (record_->on_full_screen_changed) record_->on_full_screen_changed->Invoke(nullptr, nullptr);
}

bool Engine::request_new_window(const std::wstring& uri) {
    auto args = make<NewWindowArgs>(uri);
    if (record_->on_new_window) record_->on_new_window->Invoke(nullptr, args.get());
    // The shell must not keep the requested window's description.
    if (args->features_held() != 0) return false;
    return args->handled();
}

Response Engine::request(const std::wstring& uri, const std::wstring& method, const std::optional<std::wstring>& origin,
                         const std::string& body) {
    const std::size_t number = start_request(uri, method, origin, body);
    std::optional<Response> answer;
    test::pump_messages_until([&] { return (answer = answer_of(number)).has_value(); }, 10000);
    return answer.value_or(Response{});
}

std::size_t Engine::start_request(const std::wstring& uri, const std::wstring& method,
                                  const std::optional<std::wstring>& origin, const std::string& body) {
    std::map<std::wstring, std::wstring> headers;
    if (origin) headers[L"Origin"] = *origin;
    auto request = make<Request>(uri, method, std::move(headers), body);
    auto args = make<ResourceArgs>(request.get());
    if (record_->on_resource) record_->on_resource->Invoke(nullptr, args.get());
    started_.push_back(ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args.get()));
    return started_.size() - 1;
}

std::optional<Response> Engine::answer_of(std::size_t number) const {
    const auto& args = *static_cast<ResourceArgs*>(started_.at(number).get());
    if (args.deferred() && !args.completed()) return std::nullopt;
    return args.response();
}

Response Engine::fetch_from_top_document(const std::wstring& uri, const std::string& body) {
    const EngineRecord& record = *record_;
    if (record.current_page_from_string) return {};
    const std::wstring page = record.current_page.empty() ? L"about:blank" : record.current_page;
    const auto url = web::parse_url(test::narrow(page));
    const std::string origin = url ? url->origin() : std::string("null");
    if (origin == "null") return {};
    return request(uri, L"POST", test::widen(origin), body);
}

}  // namespace vanto::test::stand_in
