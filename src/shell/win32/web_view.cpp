#include "shell/win32/web_view.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <utility>

#include "shell/commands/caller_origin.h"
#include "shell/rules/download_policy.h"
#include "shell/rules/zoom_level.h"
#include "shell/rules/state_file.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/context_menu.h"
#include "shell/win32/engine_settings.h"
#include "shell/win32/keys.h"
#include "shell/win32/missing_runtime_dialog.h"
#include "shell/win32/page_scripts.h"
#include "shell/win32/utf16.h"
#include "web/percent_encoding.h"
#include "web/url_utf8.h"

namespace vanto::shell::win32 {

namespace {

std::string hresult_text(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// Takes over a string WebView2 allocated with CoTaskMemAlloc.
std::string take_string(LPWSTR text) {
    if (text == nullptr) return {};
    auto utf8 = to_utf8(text);
    ::CoTaskMemFree(text);
    return utf8 ? std::move(utf8).value() : std::string();
}

std::wstring wide(std::string_view text) {
    auto converted = to_utf16(text);
    return converted ? std::move(converted).value() : std::wstring();
}

std::string request_header(ICoreWebView2WebResourceRequest* request, const wchar_t* name) {
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (FAILED(request->get_Headers(headers.put())) || !headers) return {};
    BOOL present = FALSE;
    if (FAILED(headers->Contains(name, &present)) || !present) return {};
    LPWSTR value = nullptr;
    if (FAILED(headers->GetHeader(name, &value))) return {};
    return take_string(value);
}

// The body up to the limit; nothing when it is unreadable or too large.
std::optional<std::string> request_body(ICoreWebView2WebResourceRequest* request) {
    ComPtr<IStream> stream;
    if (FAILED(request->get_Content(stream.put())) || !stream) return std::string();
    std::string body;
    char chunk[16384];
    for (;;) {
        ULONG read = 0;
        const HRESULT status = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(status)) return std::nullopt;
        body.append(chunk, read);
        if (body.size() > kMaxCallBytes) return std::nullopt;
        if (status == S_FALSE || read == 0) return body;
    }
}

// The command is the path after the leading "/", percent-decoded: UTF-8 without a NUL.
std::optional<std::string> command_of(const web::Url& url) {
    const std::string_view path = url.path();
    if (path.size() < 2 || path[0] != '/') return std::nullopt;
    std::string command = web::percent_decode(path.substr(1));
    if (command.find('\0') != std::string::npos || !web::is_valid_utf8(command)) return std::nullopt;
    return command;
}

void CALLBACK run_call(PTP_CALLBACK_INSTANCE, void* context) {
    std::unique_ptr<WebView::CallJob> job(static_cast<WebView::CallJob*>(context));
    CommandReply reply = (*job->commands)(job->caller, job->command, job->args_json);
    if (auto window = job->window.lock()) {
        (void)window->queue([finish = std::move(job->finish), view = job->view, id = job->id,
                             reply = std::move(reply)](HWND) { finish(view, id, reply); });
    }
}

constexpr std::size_t kRecentNavigations = 16;

// The file name at the end of a path the engine suggests, either separator.
std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

// Handles this thread's messages, through which the engine answers, until
// `done` says so.
Result<void> handle_messages_until(const std::function<bool()>& done) {
    while (!done()) {
        MSG message;
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return make_error("the event loop ended while the web view was being created");
        }
        if (got == -1) return make_error("the event loop failed while the web view was being created");
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return success();
}

// Puts `method` of the web view behind `weak` on one of the engine's events;
// the handler holds the web view weakly, as the engine may outlive it.
template <typename Target, typename Source, typename Handler, typename Args>
HRESULT watch(Target* target, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
              const IID& iid, const std::weak_ptr<WebView>& weak, HRESULT (WebView::*method)(Args*),
              EventRegistrationToken* token) {
    auto handler = make_handler<Handler>(iid, [weak, method](ICoreWebView2*, Args* args) -> HRESULT {
        auto self = weak.lock();
        return self ? ((*self).*method)(args) : S_OK;
    });
    return (target->*add)(handler.get(), token);
}

}  // namespace

WebViewSystem system_web_view() {
    WebViewSystem system;
    system.now = [] { return std::chrono::milliseconds(::GetTickCount64()); };
    system.show_dialog = &show_script_dialog;
    system.ask_permission = &show_permission_prompt;
    system.taskbar = &system_taskbar_list;
    system.ask_unresponsive = &ask_about_unresponsive_page;
    system.downloads_folder = []() -> std::optional<std::wstring> {
        PWSTR found = nullptr;
        const HRESULT status = ::SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &found);
        std::optional<std::wstring> folder;
        if (SUCCEEDED(status) && found != nullptr) folder = std::wstring(found);
        ::CoTaskMemFree(found);
        return folder;
    };
    return system;
}

std::vector<SchemeRegistration> shell_schemes(const std::string& service_origin) {
    // The service's pages may read the shell's own pages; every frame may
    // reach the bridge, which judges each call by the frame that made it.
    return {
        SchemeRegistration{std::wstring(kAssetSchemeW), {wide(service_origin)}, true, true},
        SchemeRegistration{std::wstring(kIpcSchemeW), {L"*"}, true, true},
    };
}

Result<std::shared_ptr<WebView>> WebView::create(const std::shared_ptr<MainWindow>& window, WebViewSetup setup) {
    const HWND handle = window->handle();
    if (handle == nullptr) return make_error("the window has been closed");
    if (!setup.environment) return make_error("no web view engine");

    struct Creation {
        bool done = false;
        HRESULT status = S_OK;
        ComPtr<ICoreWebView2Environment> environment;
        ComPtr<ICoreWebView2Controller> controller;
    };
    auto creation = std::make_shared<Creation>();
    const auto fail = [creation](HRESULT status) {
        creation->status = FAILED(status) ? status : E_UNEXPECTED;
        creation->done = true;
    };

    auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [creation, fail](HRESULT status, ICoreWebView2Controller* controller) -> HRESULT {
            if (FAILED(status) || controller == nullptr) {
                fail(status);
                return S_OK;
            }
            creation->controller = ComPtr<ICoreWebView2Controller>::retain(controller);
            creation->done = true;
            return S_OK;
        });
    auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [creation, fail, handle, on_controller](HRESULT status, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(status) || environment == nullptr) {
                fail(status);
                return S_OK;
            }
            creation->environment = ComPtr<ICoreWebView2Environment>::retain(environment);
            const HRESULT started = environment->CreateCoreWebView2Controller(handle, on_controller.get());
            if (FAILED(started)) fail(started);
            return S_OK;
        });

    auto options = make_environment_options(shell_schemes(setup.service_origin));
    const HRESULT started =
        setup.environment(setup.user_data_folder.c_str(), options.get(), on_environment.get());
    if (FAILED(started)) fail(started);

    if (auto waited = handle_messages_until([&] { return creation->done; }); !waited) return waited.error();

    if (FAILED(creation->status)) {
        if (creation->status == kRuntimeMissing) {
            show_missing_runtime_dialog(handle);
            if (setup.failure_shown) setup.failure_shown();
            return make_error("could not find the WebView2 runtime (" + hresult_text(creation->status) + ")");
        }
        return make_error("the web view could not be created (" + hresult_text(creation->status) + ")");
    }

    auto view = std::make_shared<WebView>(std::move(setup));
    view->window_ = window;
    view->environment_ = std::move(creation->environment);
    auto attached = view->attach(handle, std::move(creation->controller));
    if (!attached) {
        view->closing();
        return attached.error();
    }
    window->set_content(view);
    // The engine applies page scripts asynchronously; a document created
    // before one has reported would go without it (the bridge missing on the
    // first page), so nothing loads until every one has.
    struct Scripts {
        bool done = false;
        Result<void> outcome;
    };
    auto scripts = std::make_shared<Scripts>();
    view->add_page_scripts([scripts](Result<void> outcome) {
        scripts->outcome = std::move(outcome);
        scripts->done = true;
    });
    auto waited = handle_messages_until([&] { return scripts->done; });
    if (waited && !scripts->outcome) waited = scripts->outcome.error();
    if (!waited) {
        view->closing();
        return waited.error();
    }
    if (view->setup_.url) {
        const HRESULT navigated = view->view_->Navigate(wide(view->setup_.url->href()).c_str());
        if (FAILED(navigated)) {
            view->closing();
            return make_error("the web view could not start loading (" + hresult_text(navigated) + ")");
        }
    }
    return view;
}

WebView::~WebView() { closing(); }

Result<void> WebView::attach(HWND window, ComPtr<ICoreWebView2Controller> controller) {
    window_handle_ = window;
    controller_ = std::move(controller);
    HRESULT status = controller_->get_CoreWebView2(view_.put());
    if (FAILED(status) || !view_) return make_error("the web view is missing (" + hresult_text(status) + ")");
    resized(window, ::IsIconic(window) != FALSE);

    // Page calls are filtered with every request source, so that frames of
    // other origins, at any depth, reach the shell too.
    auto view22 = view_.query<ICoreWebView2_22>(IID_ICoreWebView2_22);
    if (!view22) return make_error("the WebView2 runtime is too old for this shell (ICoreWebView2_22 is missing)");

    // Dialogs come to the shell, which lets them open or answers them itself.
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(view_->get_Settings(settings.put())) || !settings ||
        FAILED(settings->put_AreDefaultScriptDialogsEnabled(FALSE))) {
        return make_error("cannot take over the page's dialogs");
    }
    if (auto desktop = apply_desktop_settings(view_.get(), kDeveloperTools); !desktop) return desktop.error();

    std::weak_ptr<WebView> weak = weak_from_this();
    ICoreWebView2* view = view_.get();
    const struct {
        HRESULT status;
        const char* what;
    } watched[] = {
        {watch(view, &ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler, weak,
               &WebView::on_navigation_starting, &navigation_token_),
         "navigations"},
        {watch(view, &ICoreWebView2::add_NavigationCompleted, IID_ICoreWebView2NavigationCompletedEventHandler, weak,
               &WebView::on_navigation_completed, &completed_token_),
         "navigations"},
        {watch(view, &ICoreWebView2::add_FrameNavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
               weak, &WebView::on_frame_navigation_starting, &frame_navigation_token_),
         "frame navigations"},
        {watch(view, &ICoreWebView2::add_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler, weak,
               &WebView::on_process_failed, &process_token_),
         "the engine's processes"},
        {watch(view, &ICoreWebView2::add_ScriptDialogOpening, IID_ICoreWebView2ScriptDialogOpeningEventHandler, weak,
               &WebView::on_script_dialog, &dialog_token_),
         "the page's dialogs"},
        {watch(view22.get(), &ICoreWebView2_4::add_DownloadStarting, IID_ICoreWebView2DownloadStartingEventHandler,
               weak, &WebView::on_download_starting, &download_token_),
         "downloads"},
        {watch(view, &ICoreWebView2::add_WebResourceRequested, IID_ICoreWebView2WebResourceRequestedEventHandler,
               weak, &WebView::on_resource_requested, &resource_token_),
         "requests of the shell's schemes"},
        {watch_permissions(view), "permission requests"},
        {full_screen_->watch(view, window_), "full screen"},
        {watch(view22.get(), &ICoreWebView2_11::add_ContextMenuRequested,
               IID_ICoreWebView2ContextMenuRequestedEventHandler, weak, &WebView::on_context_menu,
               &context_menu_token_),
         "context menus"},
        {controller_->add_AcceleratorKeyPressed(
             make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
                 IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
                 [weak](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
                     auto self = weak.lock();
                     return self ? self->on_accelerator_key(args) : S_OK;
                 })
                 .get(),
             &accelerator_token_),
         "keys"},
        {controller_->add_ZoomFactorChanged(make_handler<ICoreWebView2ZoomFactorChangedEventHandler>(
                                                IID_ICoreWebView2ZoomFactorChangedEventHandler,
                                                [weak](ICoreWebView2Controller*, IUnknown*) -> HRESULT {
                                                    auto self = weak.lock();
                                                    return self ? self->on_zoom_changed() : S_OK;
                                                })
                                                .get(),
                                            &zoom_token_),
         "zoom"},
    };
    for (const auto& event : watched) {
        if (FAILED(event.status)) {
            return make_error(std::string("cannot watch ") + event.what + " (" + hresult_text(event.status) + ")");
        }
    }

    status = view_->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                auto self = weak.lock();
                if (!self) {
                    (void)args->put_Handled(TRUE);
                    return S_OK;
                }
                return self->on_new_window(args);
            })
            .get(),
        &new_window_token_);
    if (FAILED(status)) return make_error("cannot watch new-window requests (" + hresult_text(status) + ")");

    for (const std::wstring_view scheme : {kAssetSchemeW, kIpcSchemeW}) {
        const std::wstring filter = std::wstring(scheme) + L":*";
        status = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (FAILED(status)) return make_error("cannot serve the shell's schemes (" + hresult_text(status) + ")");
    }
    // The service's documents, so that the shell's own page can be served under a failed service URL.
    const std::wstring service_documents = wide(setup_.service_origin) + L"/*";
    status = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
        service_documents.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    if (FAILED(status)) return make_error("cannot serve the shell's own page (" + hresult_text(status) + ")");

    // The kept zoom becomes the web view's own: it holds across navigations.
    if (setup_.window_state) (void)controller_->put_ZoomFactor(setup_.window_state->zoom());

    commands_ = std::make_shared<const CommandHandler>(setup_.commands);
    return success();
}

void WebView::add_page_scripts(std::function<void(Result<void>)> ready) {
    // The frame script runs in every document, sub-frames' included, before
    // the top-level-only one.
    std::vector<std::wstring> scripts;
    if (!setup_.frame_script.empty()) scripts.push_back(wide(setup_.frame_script));
    scripts.push_back(wide(window_document_script(setup_.page_script)));
    struct Reports {
        std::size_t awaited = 0;
        std::function<void(Result<void>)> ready;
    };
    auto reports = std::make_shared<Reports>(Reports{scripts.size(), std::move(ready)});
    // The first failure is the answer; later reports are not waited for.
    const auto report = [reports](HRESULT status) {
        if (!reports->ready) return;
        if (FAILED(status)) {
            std::exchange(reports->ready, nullptr)(
                make_error("the web view did not take the page script (" + hresult_text(status) + ")"));
        } else if (--reports->awaited == 0) {
            std::exchange(reports->ready, nullptr)(success());
        }
    };
    if (!view_) return report(E_UNEXPECTED);
    for (const std::wstring& script : scripts) {
        const HRESULT status = view_->AddScriptToExecuteOnDocumentCreated(
            script.c_str(), make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                                IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                [report](HRESULT done, LPCWSTR) -> HRESULT {
                                    report(done);
                                    return S_OK;
                                })
                                .get());
        if (FAILED(status)) return report(status);
    }
}

void WebView::detach() {
    if (view_) {
        (void)view_->remove_NavigationStarting(navigation_token_);
        (void)view_->remove_NavigationCompleted(completed_token_);
        (void)view_->remove_ProcessFailed(process_token_);
        (void)view_->remove_ScriptDialogOpening(dialog_token_);
        (void)view_->remove_FrameNavigationStarting(frame_navigation_token_);
        if (auto view22 = view_.query<ICoreWebView2_22>(IID_ICoreWebView2_22)) {
            (void)view22->remove_DownloadStarting(download_token_);
        }
        (void)view_->remove_NewWindowRequested(new_window_token_);
        (void)view_->remove_WebResourceRequested(resource_token_);
        if (auto view11 = view_.query<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
            (void)view11->remove_ContextMenuRequested(context_menu_token_);
        }
        if (permissions_) permissions_->unwatch();
        if (full_screen_) full_screen_->unwatch();
        view_.reset();
    }
    if (controller_) {
        (void)controller_->remove_AcceleratorKeyPressed(accelerator_token_);
        (void)controller_->remove_ZoomFactorChanged(zoom_token_);
        (void)controller_->Close();
        controller_.reset();
    }
}

void WebView::resized(HWND window, bool minimized) {
    if (setup_.window_state) setup_.window_state->window_changed();
    if (own_page_window_ && !minimized) {
        if (auto native = window_.lock()) own_page_window_->move_to(native->content_bounds());
    }
    if (!controller_) return;
    // A minimized window shows nothing: the web view stops rendering meanwhile.
    (void)controller_->put_IsVisible(minimized ? FALSE : TRUE);
    if (minimized) return;
    RECT bounds{};
    if (auto native = window_.lock()) {
        bounds = native->content_bounds();
    } else {
        ::GetClientRect(window, &bounds);
    }
    (void)controller_->put_Bounds(bounds);
}

void WebView::moved() {
    if (setup_.window_state) setup_.window_state->window_changed();
    if (controller_) (void)controller_->NotifyParentWindowPositionChanged();
}

void WebView::focused() {
    if (controller_) (void)controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView::eval(const std::string& script) {
    if (!view_) return;
    (void)view_->ExecuteScript(wide(script).c_str(),
                               make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                   IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                   [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
                                   .get());
}

bool WebView::top_level_is_service() {
    const auto origin = top_level_origin();
    return origin && *origin == setup_.service_origin;
}

std::optional<std::string> WebView::top_level_origin() {
    if (!view_) return std::nullopt;
    LPWSTR source = nullptr;
    if (FAILED(view_->get_Source(&source))) return std::nullopt;
    const auto url = web::parse_url(take_string(source));
    // A document the shell cannot read is of no origin it could trust.
    return url ? url->origin() : std::string("null");
}

void WebView::closing() {
    if (setup_.window_state) setup_.window_state->save_now();
    pending_calls_.clear();
    if (permissions_) permissions_->deny_all();
    own_page_window_.reset();
    calls_ = {};
    timer_.reset();
    detach();
    environment_.reset();
}

HRESULT WebView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return args->put_Cancel(TRUE);
    auto url = web::parse_url(take_string(uri));
    // What the shell cannot read does not load.
    if (!url) return args->put_Cancel(TRUE);
    UINT64 id = 0;
    (void)args->get_NavigationId(&id);
    // The shell's own page is the navigation the shell began itself to the
    // failed service URL, reported with the URI it was given; nothing else
    // is taken for it.
    const bool own_page = offline_page_state_ == OfflinePageState::pending && url->href() == offline_page_uri_;
    // Any other navigation takes the place of the shell's.
    offline_page_state_ = own_page ? OfflinePageState::armed : OfflinePageState::none;
    if (!own_page && setup_.on_navigation && setup_.on_navigation(*url) == NavigationDecision::deny) {
        return args->put_Cancel(TRUE);
    }
    if (!own_page) note_navigation(args, std::string(url->href()));
    last_navigation_ = id;
    last_navigation_uri_ = own_page ? std::string() : std::string(url->href());
    return S_OK;
}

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
    show_offline_page(OfflineReason::unreachable);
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
            if (auto self = weak.lock()) self->show_offline_page(OfflineReason::page_stopped);
        });
        return S_OK;
    }
    show_offline_page(OfflineReason::page_stopped);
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

HRESULT WebView::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    if (FAILED(args->get_Kind(&kind))) return S_OK;
    ScriptDialog dialog;
    dialog.kind = kind;
    dialog.title = wide(setup_.title);
    LPWSTR text = nullptr;
    std::string message = SUCCEEDED(args->get_Message(&text)) ? take_string(text) : std::string();
    text = nullptr;
    if (SUCCEEDED(args->get_DefaultText(&text))) dialog.default_text = wide(take_string(text));
    // The frame script's mark: the service's page opened this dialog for the
    // user's own press. It is taken off whatever page the dialog came from.
    const std::string& mark = setup_.activation_mark;
    if (!mark.empty() && message.size() >= mark.size() && message.ends_with(mark)) {
        message.resize(message.size() - mark.size());
        text = nullptr;
        const std::string source = SUCCEEDED(args->get_Uri(&text)) ? take_string(text) : std::string();
        const auto url = web::parse_url(source);
        if (url && url->origin() == setup_.service_origin) dialog_gate_.note_user_activation(setup_.system.now());
    }
    dialog.message = wide(message);
    // Leaving a page is the user's own doing; that question is never held
    // back. Any other in a quick run is refused: answered as dismissed, which
    // is the event's answer when Accept is not called.
    if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD && !dialog_gate_.request(setup_.system.now())) {
        return S_OK;
    }
    // The dialog waits for the user; the engine's event may not, so it is
    // deferred and the dialog shown from the window's own queue.
    ComPtr<ICoreWebView2Deferral> deferral;
    auto window = window_.lock();
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral || !window) return S_OK;
    auto held = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::retain(args);
    auto show = setup_.system.show_dialog;
    const auto queued = window->queue([held, deferral, show, dialog = std::move(dialog)](HWND owner) {
        const ScriptDialogAnswer answer = show ? show(owner, dialog) : ScriptDialogAnswer{};
        if (answer.accepted) {
            if (dialog.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT) (void)held->put_ResultText(answer.text.c_str());
            (void)held->Accept();
        }
        (void)deferral->Complete();
    });
    if (!queued) (void)deferral->Complete();
    return S_OK;
}

HRESULT WebView::watch_permissions(ICoreWebView2* view) {
    if (!permissions_) {
        // Answers kept in the shell's state file beside the engine's own data, for this user only.
        permissions_ = std::make_shared<PagePermissions>(setup_.title, setup_.service_origin,
                                                         setup_.user_data_folder + L"\\" + wide(kStateFileName),
                                                         setup_.system.ask_permission);
    }
    return permissions_->watch(view, window_);
}

HRESULT WebView::on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    std::weak_ptr<WebView> weak = weak_from_this();
    ContextMenuChoices choices;
    // The user's explicit choice of the browser for this link; the new-window rules still judge it.
    choices.open_in_browser = [weak](const std::string& uri) {
        auto self = weak.lock();
        if (!self || !self->setup_.on_new_window) return;
        if (auto url = web::parse_url(uri)) (void)self->setup_.on_new_window(*url, NewWindowFeatures{});
    };
    // "Save image as" starts a download of the image the user pointed at: the user asked for it.
    choices.offer_image_save = [weak](const std::string& uri) {
        auto self = weak.lock();
        if (!self) return;
        self->recent_navigations_.push_back(SeenNavigation{uri, std::string(), true});
        if (self->recent_navigations_.size() > kRecentNavigations) self->recent_navigations_.pop_front();
    };
    return shape_context_menu(environment_.get(), args, kDeveloperTools, choices);
}

HRESULT WebView::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    double factor = kDefaultZoom;
    if (controller_) (void)controller_->get_ZoomFactor(&factor);
    switch (take_accelerator_key(args, kDeveloperTools)) {
    case KeyAction::zoom_in: set_zoom(zoom_in(factor)); break;
    case KeyAction::zoom_out: set_zoom(zoom_out(factor)); break;
    case KeyAction::zoom_reset: set_zoom(kDefaultZoom); break;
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
    // The user zoomed with the wheel or a pinch, or a navigation brought the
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

HRESULT WebView::on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    // A frame's navigation is the page's business; the shell only remembers it.
    LPWSTR uri = nullptr;
    if (SUCCEEDED(args->get_Uri(&uri))) note_navigation(args, take_string(uri));
    return S_OK;
}

void WebView::note_navigation(ICoreWebView2NavigationStartingEventArgs* args, std::string uri) {
    SeenNavigation seen;
    seen.uri = std::move(uri);
    BOOL user = FALSE;
    seen.user_initiated = SUCCEEDED(args->get_IsUserInitiated(&user)) && user != FALSE;
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (SUCCEEDED(args->get_RequestHeaders(headers.put())) && headers) {
        BOOL present = FALSE;
        LPWSTR referer = nullptr;
        if (SUCCEEDED(headers->Contains(L"Referer", &present)) && present &&
            SUCCEEDED(headers->GetHeader(L"Referer", &referer))) {
            seen.referer = take_string(referer);
        }
    }
    recent_navigations_.push_back(std::move(seen));
    if (recent_navigations_.size() > kRecentNavigations) recent_navigations_.pop_front();
}

HRESULT WebView::on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    // The engine's own download bar is not shown: the shell tells the user itself.
    (void)args->put_Handled(TRUE);
    ComPtr<ICoreWebView2DownloadOperation> operation;
    LPWSTR raw_uri = nullptr;
    if (FAILED(args->get_DownloadOperation(operation.put())) || !operation || FAILED(operation->get_Uri(&raw_uri))) {
        return args->put_Cancel(TRUE);
    }
    const std::string uri = take_string(raw_uri);
    if (!may_save(uri)) return args->put_Cancel(TRUE);

    const auto folder = setup_.system.downloads_folder ? setup_.system.downloads_folder() : std::nullopt;
    if (!folder) return args->put_Cancel(TRUE);
    LPWSTR suggested_path = nullptr;
    std::string suggested;
    if (SUCCEEDED(args->get_ResultFilePath(&suggested_path))) suggested = file_name_of(take_string(suggested_path));
    const std::wstring& where = *folder;
    const auto name = unique_download_name(safe_download_name(suggested), [&where](const std::string& candidate) {
        // Anything already there, a dangling link included, is taken.
        return ::GetFileAttributesW((where + L"\\" + wide(candidate)).c_str()) != INVALID_FILE_ATTRIBUTES;
    });
    if (!name) return args->put_Cancel(TRUE);
    const std::wstring path = where + L"\\" + wide(*name);
    if (FAILED(args->put_ResultFilePath(path.c_str()))) return args->put_Cancel(TRUE);

    // The user learns where the file went once it is all there.
    auto notice = setup_.notice;
    auto folder_utf8 = to_utf8(where);
    const std::string folder_text = folder_utf8 ? std::move(folder_utf8).value() : std::string();
    EventRegistrationToken token{};
    (void)operation->add_StateChanged(
        make_handler<ICoreWebView2StateChangedEventHandler>(
            IID_ICoreWebView2StateChangedEventHandler,
            [notice, file = *name, folder_text](ICoreWebView2DownloadOperation* done, IUnknown*) -> HRESULT {
                COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
                if (notice && SUCCEEDED(done->get_State(&state)) && state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
                    notice(download_notice_title(), download_notice_body(file, folder_text));
                }
                return S_OK;
            })
            .get(),
        &token);
    return S_OK;
}

bool WebView::may_save(const std::string& uri) const {
    // The service's own file is saved whether or not the engine raised a
    // navigation for it (an <a download> click may raise none).
    if (is_service_download(uri, setup_.service_origin)) return true;
    // Any other needs the navigation it came from: who asked and whether the
    // user did. The engine says nothing more of a download's start.
    for (auto seen = recent_navigations_.rbegin(); seen != recent_navigations_.rend(); ++seen) {
        if (seen->uri != uri) continue;
        const DownloadStart start{download_initiator(uri, seen->referer), seen->user_initiated};
        return may_download(start, setup_.service_origin);
    }
    return false;
}

bool WebView::is_service_page(const web::Url& url) const { return url.origin() == setup_.service_origin; }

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

void WebView::show_offline_page(OfflineReason reason) {
    if (!view_) return;
    // A document from a string would have an opaque origin: no request of the
    // shell's schemes, so no bridge for its strip. Loaded under the failed
    // URL, answered by the shell, it is a page of the service's origin, which
    // no frame can navigate to.
    const std::string uri = service_uri();
    if (uri.empty()) return;
    offline_page_uri_ = uri;
    offline_page_html_ = offline_page_html(setup_.title, reason, uri);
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
    auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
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
    auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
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

HRESULT WebView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Handled with no window given: the engine opens nothing.
    (void)args->put_Handled(TRUE);
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return S_OK;
    auto url = web::parse_url(take_string(uri));
    if (!url || !setup_.on_new_window) return S_OK;
    NewWindowFeatures features;
    ICoreWebView2WindowFeatures* window_features = nullptr;
    if (SUCCEEDED(args->get_WindowFeatures(&window_features)) && window_features != nullptr) {
        features.platform_handles = std::shared_ptr<void>(
            window_features, [](void* held) { static_cast<ICoreWebView2WindowFeatures*>(held)->Release(); });
    }
    (void)setup_.on_new_window(*url, std::move(features));
    return S_OK;
}

HRESULT WebView::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
    LPWSTR uri = nullptr;
    if (FAILED(request->get_Uri(&uri))) return S_OK;
    auto url = web::parse_url(take_string(uri));
    if (!url) return S_OK;
    const std::string_view scheme = url->scheme();
    if (scheme == "vanto-asset") {
        serve_asset(args, request.get(), *url);
    } else if (scheme == "vanto-ipc") {
        serve_call(args, request.get(), *url);
    } else {
        // Any other document of the service goes to the network.
        (void)serve_offline_page(args, *url);
    }
    return S_OK;
}

void WebView::serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                          const web::Url& url) {
    // The service's own pages may read the fallback page; no other site may.
    const std::string origin = request_header(request, L"Origin");
    const std::string allowed = origin == setup_.service_origin ? origin : std::string();
    if (setup_.assets == nullptr) return respond(args, 404, "text/plain; charset=utf-8", "no assets", allowed);
    auto page = config::lookup_asset(*setup_.assets, url.path());
    if (!page) return respond(args, 404, "text/plain; charset=utf-8", page.error().message, allowed);
    respond(args, 200, "text/html", *page, allowed);
}

void WebView::serve_call(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                         const web::Url& url) {
    const std::string origin = request_header(request, L"Origin");
    LPWSTR method_text = nullptr;
    const std::string method = SUCCEEDED(request->get_Method(&method_text)) ? take_string(method_text) : std::string();
    // Only a POST made by page script carries an Origin the engine vouches
    // for; a plain load of this scheme (a frame, an image) carries none.
    if (method != "POST" || origin.empty()) {
        return respond(args, 400, "text/plain; charset=utf-8", "the bridge takes POST requests from page script only",
                       origin);
    }
    auto command = command_of(url);
    if (!command) return respond(args, 400, "text/plain; charset=utf-8", "malformed bridge call", origin);
    auto body = request_body(request);
    if (!body) {
        return respond(args, 400, "text/plain; charset=utf-8", "the bridge call is unreadable or too large", origin);
    }

    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
        return respond(args, 400, "text/plain; charset=utf-8", "the bridge call was lost", origin);
    }
    const std::uint64_t id = next_call_++;
    pending_calls_.emplace(id, PendingCall{ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args),
                                           std::move(deferral), origin});

    auto job = std::make_unique<CallJob>();
    job->commands = commands_;
    job->caller = caller_for_origin(origin, setup_.label);
    job->command = std::move(*command);
    job->args_json = std::move(*body);
    job->window = window_;
    job->view = weak_from_this();
    job->id = id;
    job->finish = [](std::weak_ptr<WebView> view, std::uint64_t call, CommandReply reply) {
        if (auto self = view.lock()) self->finish_call(call, reply);
    };
    switch (admit_call(calls_, job, job->command.size() + job->args_json.size())) {
    case CallAdmission::serve:
        return start_calls(std::move(job));
    case CallAdmission::wait:
        return;
    case CallAdmission::refuse:
        (void)answer_call(id, CommandReply{false, std::string(kTooManyCalls)});
        return;
    }
}

void WebView::start_calls(std::unique_ptr<CallJob> job) {
    while (job) {
        if (::TrySubmitThreadpoolCallback(&run_call, job.get(), nullptr)) {
            (void)job.release();
            return;
        }
        const std::uint64_t id = job->id;
        job.reset();
        (void)answer_call(id, CommandReply{false, "the bridge call could not be started"});
        auto next = shell::finish_call(calls_);
        job = next ? std::move(*next) : nullptr;
    }
}

void WebView::finish_call(std::uint64_t id, const CommandReply& reply) {
    // A call the closing window dropped took its place in the queue with it.
    if (!answer_call(id, reply)) return;
    if (auto next = shell::finish_call(calls_)) start_calls(std::move(*next));
}

bool WebView::answer_call(std::uint64_t id, const CommandReply& reply) {
    auto found = pending_calls_.find(id);
    if (found == pending_calls_.end()) return false;
    PendingCall call = std::move(found->second);
    pending_calls_.erase(found);
    if (reply.ok) {
        respond(call.args.get(), 200, "application/json", reply.json, call.origin);
    } else {
        respond(call.args.get(), 400, "text/plain; charset=utf-8", reply.json, call.origin);
    }
    (void)call.deferral->Complete();
    return true;
}

void WebView::respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status, std::string_view content_type,
                      std::string_view body, const std::string& allowed_origin, std::string_view extra_headers) {
    if (!environment_) return;
    ComPtr<IStream> content = ComPtr<IStream>::adopt(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    std::string headers = "Content-Type: " + std::string(content_type);
    if (!allowed_origin.empty()) {
        // The frame that called may read the answer, and no other.
        headers += "\r\nAccess-Control-Allow-Origin: " + allowed_origin + "\r\nVary: Origin";
    }
    if (!extra_headers.empty()) headers += "\r\n" + std::string(extra_headers);
    const wchar_t* reason = status == 200 ? L"OK" : status == 404 ? L"Not Found" : L"Bad Request";
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(environment_->CreateWebResourceResponse(content.get(), status, reason, wide(headers).c_str(),
                                                       response.put())) ||
        !response) {
        return;
    }
    (void)args->put_Response(response.get());
}

}  // namespace vanto::shell::win32
