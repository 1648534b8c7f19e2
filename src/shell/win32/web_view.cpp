#include "shell/win32/web_view.h"

#include <shlobj.h>

#include <cstdio>
#include <utility>

#include "shell/contract/developer_tools.h"
#include "shell/rules/state_file.h"
#include "shell/win32/asset_scheme.h"
#include "shell/win32/bridge_transport.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/engine_settings.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/missing_runtime_dialog.h"
#include "shell/win32/page_scripts.h"

namespace vanto::shell::win32 {

namespace {

std::string hresult_text(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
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
template <const IID& iid, typename Target, typename Source, typename Handler, typename Args>
HRESULT watch(Target* target, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
              const std::weak_ptr<WebView>& weak, HRESULT (WebView::*method)(Args*), EventRegistrationToken* token) {
    auto handler = make_handler<Handler, iid>([weak, method](ICoreWebView2*, Args* args) -> HRESULT {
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

    auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [creation, fail](HRESULT status, ICoreWebView2Controller* controller) -> HRESULT {
            if (FAILED(status) || controller == nullptr) {
                fail(status);
                return S_OK;
            }
            creation->controller = ComPtr<ICoreWebView2Controller>::retain(controller);
            creation->done = true;
            return S_OK;
        });
    auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                       IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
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

    auto service = ServiceIdentity::of_origin(setup.service_origin);
    if (!service) return make_error("the service's origin is no https origin: " + setup.service_origin);
    auto view = std::make_shared<WebView>(std::move(setup));
    view->full_screen_ = std::make_shared<FullScreen>(*service);
    view->session_ = std::make_unique<PageSession>(*view->engine_, view->session_setup(std::move(*service)));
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

SessionSetup WebView::session_setup(ServiceIdentity service) const {
    std::optional<std::string> first;
    if (setup_.url) first = std::string(setup_.url->href());
    // Every window of this shell shows the service's pages.
    return SessionSetup{std::move(service), setup_.title, std::move(first), true, setup_.on_navigation,
                        setup_.on_new_window};
}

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
        {watch<IID_ICoreWebView2NavigationStartingEventHandler>(view, &ICoreWebView2::add_NavigationStarting, weak,
                                                                &WebView::on_navigation_starting, &navigation_token_),
         "navigations"},
        {watch<IID_ICoreWebView2NavigationCompletedEventHandler>(view, &ICoreWebView2::add_NavigationCompleted, weak,
                                                                 &WebView::on_navigation_completed, &completed_token_),
         "navigations"},
        {watch<IID_ICoreWebView2NavigationStartingEventHandler>(view, &ICoreWebView2::add_FrameNavigationStarting, weak,
                                                                &WebView::on_frame_navigation_starting,
                                                                &frame_navigation_token_),
         "frame navigations"},
        {watch<IID_ICoreWebView2ProcessFailedEventHandler>(view, &ICoreWebView2::add_ProcessFailed, weak,
                                                           &WebView::on_process_failed, &process_token_),
         "the engine's processes"},
        {watch<IID_ICoreWebView2ScriptDialogOpeningEventHandler>(view, &ICoreWebView2::add_ScriptDialogOpening, weak,
                                                                 &WebView::on_script_dialog, &dialog_token_),
         "the page's dialogs"},
        {watch<IID_ICoreWebView2DownloadStartingEventHandler>(view22.get(), &ICoreWebView2_4::add_DownloadStarting,
                                                              weak, &WebView::on_download_starting, &download_token_),
         "downloads"},
        {watch<IID_ICoreWebView2WebResourceRequestedEventHandler>(view, &ICoreWebView2::add_WebResourceRequested, weak,
                                                                  &WebView::on_resource_requested, &resource_token_),
         "requests of the shell's schemes"},
        {watch_permissions(view), "permission requests"},
        {full_screen_->watch(view, window_), "full screen"},
        {watch<IID_ICoreWebView2ContextMenuRequestedEventHandler>(view22.get(),
                                                                  &ICoreWebView2_11::add_ContextMenuRequested, weak,
                                                                  &WebView::on_context_menu, &context_menu_token_),
         "context menus"},
        {controller_->add_AcceleratorKeyPressed(
             make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler,
                          IID_ICoreWebView2AcceleratorKeyPressedEventHandler>(
                 [weak](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
                     auto self = weak.lock();
                     return self ? self->on_accelerator_key(args) : S_OK;
                 })
                 .get(),
             &accelerator_token_),
         "keys"},
        {controller_->add_ZoomFactorChanged(
             make_handler<ICoreWebView2ZoomFactorChangedEventHandler, IID_ICoreWebView2ZoomFactorChangedEventHandler>(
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
        make_handler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>(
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
            script.c_str(),
            make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                         IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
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
    (void)view_->ExecuteScript(
        wide(script).c_str(),
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler>(
            [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
            .get());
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
    cut_off_downloads();
    own_page_window_.reset();
    calls_ = {};
    session_.reset();
    timer_.reset();
    detach();
    environment_.reset();
}

HRESULT WebView::watch_permissions(ICoreWebView2* view) {
    if (!permissions_) {
        // Answers kept in the shell's state file beside the engine's own data, for this user only.
        permissions_ = std::make_shared<PagePermissions>(setup_.title, session_->service(),
                                                         setup_.user_data_folder + L"\\" + wide(kStateFileName),
                                                         setup_.system.ask_permission);
    }
    return permissions_->watch(view, window_);
}

}  // namespace vanto::shell::win32
