// WebView's recovery: loads of the service that fail, the engine's processes
// ending or hanging, the shell's own (offline) page, the reloads, and a new
// controller or environment when the browser process has gone.

#include "shell/win32/com_handler.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

namespace {

// Web error statuses that say the network or the server could not be reached,
// as opposed to a certificate, a page's own answer or a cancelled load.
bool is_unreachable(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return true;
    default:
        return false;
    }
}

}  // namespace

HRESULT WebView::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    if (FAILED(args->get_NavigationId(&id))) return S_OK;
    BOOL succeeded = FALSE;
    (void)args->get_IsSuccess(&succeeded);
    if (succeeded && !top_level_is_service()) {
        // Something outside the service is at the top after all (an about:
        // navigation a runtime would not cancel, one it never asked about):
        // the window goes back to the service's page at once.
        reload_service_after(std::chrono::milliseconds(0), false);
        return S_OK;
    }
    if (id != last_navigation_ || last_navigation_uri_.empty()) return S_OK;
    const auto url = web::parse_url(last_navigation_uri_);
    if (!url || !is_service_page(*url)) return S_OK;
    if (succeeded) {
        last_service_uri_ = last_navigation_uri_;
        reload_pending_ = false;
        unresponsive_since_.reset();
        offline_backoff_.reset();
        if (setup_.service_page_loaded) setup_.service_page_loaded();
        return S_OK;
    }
    // A load cut short by the end of the page's process is taken care of by the reload.
    if (reload_pending_) return S_OK;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    (void)args->get_WebErrorStatus(&status);
    if (!is_unreachable(status)) return S_OK;
    // The service's page did not load: the shell's own page says so instead of
    // the engine's, and the page is tried again.
    last_service_uri_ = last_navigation_uri_;
    show_offline_page(OwnPageReason::unreachable);
    if (const auto delay = offline_backoff_.after_failure(setup_.system.now())) {
        reload_service_after(*delay, false);
    }
    return S_OK;
}

HRESULT WebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
        on_unresponsive();
        return S_OK;
    }
    // A sub-frame's process is the page's business; the GPU and utility
    // processes come back by themselves.
    const bool browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (!browser && kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return S_OK;
    unresponsive_since_.reset();
    // The window, its size and place, and the shell's state (a pending
    // sign-in) stay as they are; only the page is loaded again, on a new web
    // view when the browser process went with the old one.
    reload_pending_ = true;
    if (const auto delay = crash_backoff_.after_failure(setup_.system.now())) {
        reload_service_after(*delay, browser);
        return S_OK;
    }
    if (browser) {
        std::weak_ptr<WebView> weak = weak_from_this();
        recreate_controller([weak] {
            if (auto self = weak.lock()) self->show_offline_page(OwnPageReason::page_stopped);
        });
        return S_OK;
    }
    show_offline_page(OwnPageReason::page_stopped);
    return S_OK;
}

void WebView::on_unresponsive() {
    // A long script or a busy machine: reloading would lose what the user
    // typed, so the page is given time. Reports further apart than the
    // engine's own rhythm begin a new spell.
    const auto now = setup_.system.now();
    if (!unresponsive_since_ || now - unresponsive_last_ > kUnresponsivePatience) unresponsive_since_ = now;
    unresponsive_last_ = now;
    if (asking_about_unresponsive_ || now - *unresponsive_since_ < kUnresponsivePatience) return;
    auto window = window_.lock();
    if (!window || !setup_.system.ask_unresponsive) return;
    asking_about_unresponsive_ = true;
    std::weak_ptr<WebView> weak = weak_from_this();
    const auto queued = window->queue([weak, ask = setup_.system.ask_unresponsive, title = wide(setup_.title)](
                                          HWND owner) {
        const UnresponsiveChoice choice = ask(owner, title);
        auto self = weak.lock();
        if (!self) return;
        self->asking_about_unresponsive_ = false;
        if (choice == UnresponsiveChoice::reload) {
            self->unresponsive_since_.reset();
            self->reload_service(false);
        } else {
            // Asked again only after another while.
            self->unresponsive_since_ = self->setup_.system.now();
        }
    });
    if (!queued) asking_about_unresponsive_ = false;
}

std::string WebView::service_uri() const {
    if (!last_service_uri_.empty()) return last_service_uri_;
    return setup_.url ? std::string(setup_.url->href()) : std::string();
}

void WebView::reload_service_after(std::chrono::milliseconds delay, bool new_controller) {
    std::weak_ptr<WebView> weak = weak_from_this();
    auto work = [weak, new_controller] {
        if (auto self = weak.lock()) self->reload_service(new_controller);
    };
    if (setup_.system.later) {
        setup_.system.later(delay, std::move(work));
        return;
    }
    if (!timer_) timer_ = std::make_unique<WindowTimer>(window_);
    if (!timer_->start(delay, work)) work();
}

void WebView::reload_service(bool new_controller) {
    if (new_controller) {
        std::weak_ptr<WebView> weak = weak_from_this();
        recreate_controller([weak] {
            if (auto self = weak.lock()) self->reload_service(false);
        });
        return;
    }
    reload_pending_ = false;
    offline_page_state_ = OfflinePageState::none;
    const std::string uri = service_uri();
    if (view_ && !uri.empty()) (void)view_->Navigate(wide(uri).c_str());
}

void WebView::show_offline_page(OwnPageReason reason) {
    if (!view_) return;
    // A document from a string would have an opaque origin: no request of the
    // shell's schemes, so no bridge for its strip. Loaded under the failed
    // URL, answered by the shell, it is a page of the service's origin, which
    // no frame can navigate to.
    const std::string uri = service_uri();
    if (uri.empty()) return;
    offline_page_uri_ = uri;
    offline_page_html_ = own_page_html(setup_.title, reason, uri);
    offline_page_state_ = OfflinePageState::pending;
    if (FAILED(view_->Navigate(wide(uri).c_str()))) offline_page_state_ = OfflinePageState::none;
}

bool WebView::serve_offline_page(ICoreWebView2WebResourceRequestedEventArgs* args, const web::Url& url) {
    if (offline_page_state_ != OfflinePageState::armed) return false;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
    if (FAILED(args->get_ResourceContext(&context)) || context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT) {
        return false;
    }
    // A request carries no fragment.
    const std::string_view page = offline_page_uri_;
    if (url.href() != page.substr(0, page.find('#'))) return false;
    offline_page_state_ = OfflinePageState::none;
    // Never kept as the service's page.
    respond(args, 200, "text/html; charset=utf-8", offline_page_html_, std::string(), "Cache-Control: no-store");
    return true;
}

void WebView::recreate_controller(std::function<void()> then) {
    if (window_handle_ == nullptr || recreating_) return;
    detach();
    recreating_ = true;
    create_controller(std::move(then), true);
}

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
                                                     // The user's own retry starts a new series.
                                                     self->offline_backoff_.reset();
                                                     self->reload_service(true);
                                                 });
    }
    if (const auto delay = offline_backoff_.after_failure(setup_.system.now())) reload_service_after(*delay, true);
}

}  // namespace vanto::shell::win32
