// The engine's failed loads and ended processes, handed to the page session;
// the page that stopped answering, and a new controller or environment when
// the browser process has gone.

#include "shell/win32/com_handler.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

namespace {

// What a failed navigation means, by its web error status
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/webview2-idl#corewebview2_web_error_status).
LoadFailureKind failure_kind(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    // Failures to reach the host or to hold the connection are grouped as unreachable; a status
    // not listed, such as a certificate error, counts as other. So does the unknown status that
    // on_navigation_completed starts from when the real one cannot be read.
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return LoadFailureKind::unreachable;
    // Also how a navigation that becomes a download ends (WebView2Feedback #4417).
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        return LoadFailureKind::aborted;
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
        return LoadFailureKind::cancelled;
    default:
        return LoadFailureKind::other;
    }
}

}  // namespace

// A success is reported with the engine's current address, whichever navigation it ended. A
// failure is matched by id first, since a navigation that a newer one replaced also completes, as
// a failure, and must not put an error over the newer page.
HRESULT WebView::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    if (FAILED(args->get_NavigationId(&id)) || !session_) return S_OK;
    BOOL succeeded = FALSE;
    (void)args->get_IsSuccess(&succeeded);
    if (succeeded) {
        unresponsive_since_.reset();
        session_->committed(engine_->current_url());
        if (setup_.service_page_loaded && session_->top_is_service()) setup_.service_page_loaded();
        return S_OK;
    }
    // Only the failure of the navigation that went ahead last is the page's.
    if (id != last_navigation_ || last_navigation_uri_.empty()) return S_OK;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    (void)args->get_WebErrorStatus(&status);
    (void)session_->load_failed(LoadFailure{last_navigation_uri_, failure_kind(status)});
    return S_OK;
}

// Hands an ended process to the session under the kind of loss it means. A render or browser
// process that has ended can no longer be unresponsive, so the spell is cleared with it; the end
// of a frame's process leaves the spell as it is.
HRESULT WebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind)) || !session_) return S_OK;
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        on_unresponsive();
        return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        unresponsive_since_.reset();
        (void)session_->web_process_ended(WebProcessEndKind::crashed);
        return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // The web view went with it: the next load comes on a new one.
        unresponsive_since_.reset();
        // Done before the session hears of the loss, since it may ask for a load at once and that
        // must not go to the dead view.
        engine_->view_lost();
        (void)session_->web_process_ended(WebProcessEndKind::engine_lost);
        return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
        (void)session_->web_process_ended(WebProcessEndKind::frame_process_ended);
        return S_OK;
    default:
        // The GPU and utility processes come back by themselves; the page does not stand on them.
        return S_OK;
    }
}

void WebView::on_unresponsive() {
    // A long script or a busy machine: reloading would lose what the user
    // typed, so the page is given time. Reports further apart than the
    // engine's own rhythm begin a new spell.
    const auto now = setup_.system.now();
    // With reports at 0, 0.6 and 1.2 times the patience, the gaps of 0.6 keep one spell going and
    // the third report brings the question. With reports at 0 and 1.5, the gap starts a new spell
    // of age zero, so nothing is asked yet.
    if (!unresponsive_since_ || now - unresponsive_last_ > kUnresponsivePatience) unresponsive_since_ = now;
    unresponsive_last_ = now;
    if (asking_about_unresponsive_ || now - *unresponsive_since_ < kUnresponsivePatience) return;
    auto window = window_.lock();
    if (!window || !setup_.system.ask_unresponsive) return;
    // Set before queuing, so that reports arriving while the question is waiting or open do not
    // queue another; cleared by the answer, or below when the window refuses the work.
    asking_about_unresponsive_ = true;
    std::weak_ptr<WebView> weak = weak_from_this();
    const auto queued = window->queue([weak, ask = setup_.system.ask_unresponsive, title = wide(setup_.title)](
                                          HWND owner) {
        const UnresponsiveChoice choice = ask(owner, title);
        // Locked only after the answer: the view may go while the dialog is open, which is why the
        // function and the title are copied into the work.
        auto self = weak.lock();
        if (!self) return;
        self->asking_about_unresponsive_ = false;
        if (choice == UnresponsiveChoice::reload) {
            self->unresponsive_since_.reset();
            if (self->session_) self->session_->try_again();
        } else {
            // Asked again only after another while.
            self->unresponsive_since_ = self->setup_.system.now();
        }
    });
    if (!queued) asking_about_unresponsive_ = false;
}

void WebView::later(std::chrono::milliseconds delay, std::function<void()> work) {
    if (setup_.system.later) {
        setup_.system.later(delay, std::move(work));
        return;
    }
    if (!timer_) timer_ = std::make_unique<WindowTimer>(window_);
    // A timer that cannot start must not lose the work, so it runs at once; for that reason `work`
    // is not moved into start.
    if (!timer_->start(delay, work)) work();
}

void WebView::recreate_controller(std::function<void()> then) {
    // A request during a recreation is dropped together with its `then`. The flag falls again when
    // the new view has its scripts or when recreation_failed runs.
    if (window_handle_ == nullptr || recreating_) return;
    detach();
    recreating_ = true;
    create_controller(std::move(then), true);
}

// `may_renew` limits an attempt to one new environment: it is true on the first call, where a
// failure leads to recreate_environment, and false on the call that comes back from there, where a
// failure ends in recreation_failed. Without it a broken runtime would send the two round in
// circles.
void WebView::create_controller(std::function<void()> then, bool may_renew) {
    if (!environment_) {
        if (may_renew) return recreate_environment(std::move(then));
        return recreation_failed();
    }
    std::weak_ptr<WebView> weak = weak_from_this();
    auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                             IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [weak, then, may_renew](HRESULT status, ICoreWebView2Controller* controller) -> HRESULT {
            if (auto self = weak.lock()) self->controller_created(status, controller, then, may_renew);
            return S_OK;
        });
    const HRESULT started = environment_->CreateCoreWebView2Controller(window_handle_, done.get());
    // A call refused outright is treated like a completion that failed, so both take the same path
    // to a new environment or to giving up.
    if (FAILED(started)) controller_created(started, nullptr, then, may_renew);
}

void WebView::controller_created(HRESULT status, ICoreWebView2Controller* controller,
                                 const std::function<void()>& then, bool may_renew) {
    if (window_handle_ == nullptr || !::IsWindow(window_handle_)) return;
    if (FAILED(status) || controller == nullptr) {
        // The environment may have ended with its browser process; a new one
        // starts a new browser process.
        if (may_renew) return recreate_environment(then);
        return recreation_failed();
    }
    if (!attach(window_handle_, ComPtr<ICoreWebView2Controller>::retain(controller))) return recreation_failed();
    std::weak_ptr<WebView> weak = weak_from_this();
    // Document-created scripts act on documents loaded after they are added, so `then`, which may
    // load a page, waits for them. The shell's own page is removed just before it runs.
    add_page_scripts([weak, then](Result<void> outcome) {
        auto view = weak.lock();
        if (!view) return;
        if (!outcome) return view->recreation_failed();
        view->recreating_ = false;
        view->own_page_window_.reset();
        then();
    });
}

void WebView::recreate_environment(std::function<void()> then) {
    // Dropped first, so that after a failure below the next attempt finds no environment and goes
    // straight to making a new one.
    environment_.reset();
    if (!setup_.environment) return recreation_failed();
    std::weak_ptr<WebView> weak = weak_from_this();
    auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                             IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [weak, then](HRESULT status, ICoreWebView2Environment* environment) -> HRESULT {
            auto self = weak.lock();
            if (!self) return S_OK;
            if (FAILED(status) || environment == nullptr) {
                self->recreation_failed();
                return S_OK;
            }
            self->environment_ = ComPtr<ICoreWebView2Environment>::retain(environment);
            self->create_controller(then, false);
            return S_OK;
        });
    auto options = make_environment_options(shell_schemes(setup_.service_origin));
    if (FAILED(setup_.environment(setup_.user_data_folder.c_str(), options.get(), done.get()))) recreation_failed();
}

// Ends an attempt that failed. Clearing the flag lets a later try start over, and detach lets go
// of a controller that may be half set up. An own page already showing is kept, so repeated
// failures do not stack windows; the session is told last, once the page has been put up.
void WebView::recreation_failed() {
    recreating_ = false;
    detach();
    if (!own_page_window_ && window_handle_ != nullptr) {
        std::weak_ptr<WebView> weak = weak_from_this();
        RECT bounds{};
        if (auto native = window_.lock()) bounds = native->content_bounds();
        own_page_window_ = OwnPageWindow::create(window_handle_, bounds, wide(setup_.title),
                                                 wide(kPageStoppedText), [weak] {
                                                     auto self = weak.lock();
                                                     if (!self) return;
                                                     if (self->session_) self->session_->try_again();
                                                 });
    }
    if (session_) session_->engine_unavailable();
}

}  // namespace vanto::shell::win32
