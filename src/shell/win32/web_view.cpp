/*
 * Ties a WebView2 controller to the shell's window: takes it over, puts handlers on the engine's
 * events, names the requests the shell answers, and lets go of everything when the window closes.
 * attach does the wiring; full_screen_ must be set by then, and session_ too the first time,
 * because watch_events uses both. Handlers reach the web view through a weak pointer that they
 * lock for one call at a time. The window's calls and the script calls check for a missing
 * controller or view, as there is none before attach or after detach.
 */
#include "shell/win32/web_view.h"

#include <utility>

#include "shell/contract/developer_tools.h"
#include "shell/rules/state_file.h"
#include "shell/win32/asset_scheme.h"
#include "shell/win32/bridge_transport.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/engine_settings.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/os_error.h"
#include "shell/win32/page_scripts.h"
#include "shell/win32/utf16.h"

namespace vanto::shell::win32 {

namespace {

// Puts `method` of the web view behind `weak` on one of the engine's events;
// the handler holds the web view weakly, as the engine may outlive it.
template <const IID& iid, typename Target, typename Source, typename Handler, typename Args>
HRESULT watch(Target* target, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
              const std::weak_ptr<WebView>& weak, HRESULT (WebView::*method)(Args*), EventRegistrationToken* token) {
    // Source may be an older interface than Target, which derives from it, so one view22 pointer
    // serves events added by several versions. The local handler pointer ends with this function;
    // from then on the engine's own reference keeps the handler alive.
    auto handler = make_handler<Handler, iid>([weak, method](ICoreWebView2*, Args* args) -> HRESULT {
        auto self = weak.lock();
        return self ? ((*self).*method)(args) : S_OK;
    });
    return (target->*add)(handler.get(), token);
}

}  // namespace

// closing may already have run for the window, so each of its steps has to bear being repeated. No
// weak pointer to this object can be locked any more at this point, so a late engine event finds
// nothing to call.
WebView::~WebView() { closing(); }

Result<void> WebView::attach(HWND window, ComPtr<ICoreWebView2Controller> controller) {
    window_handle_ = window;
    controller_ = std::move(controller);
    HRESULT status = controller_->get_CoreWebView2(view_.put());
    // A success code with no view is also treated as a failure, since everything below
    // dereferences view_.
    if (FAILED(status) || !view_) return make_error("the web view is missing (" + hresult_text(status) + ")");
    // A new controller knows nothing of the window's state, so it gets its visibility and bounds
    // here rather than at the next size message.
    resized(window, ::IsIconic(window) != FALSE);

    // Page calls are filtered with every request source, so that frames of
    // other origins, at any depth, reach the shell too.
    auto view22 = view_.query<ICoreWebView2_22>(IID_ICoreWebView2_22);
    if (!view22) return make_error("the WebView2 runtime is too old for this shell (ICoreWebView2_22 is missing)");

    // Dialogs come to the shell, which lets them open or answers them itself.
    ComPtr<ICoreWebView2Settings> settings;
    // Switching the default dialogs off is what makes the engine raise ScriptDialogOpening, which
    // watch_events then subscribes to.
    if (FAILED(view_->get_Settings(settings.put())) || !settings ||
        FAILED(settings->put_AreDefaultScriptDialogsEnabled(FALSE))) {
        return make_error("cannot take over the page's dialogs");
    }
    if (auto desktop = apply_desktop_settings(view_.get(), kDeveloperTools); !desktop) return desktop.error();

    // The resource handler goes on before the filters that feed it, so no matching request can be
    // raised without a handler.
    if (auto watched = watch_events(view22.get()); !watched) return watched.error();
    if (auto filtered = filter_requests(view22.get()); !filtered) return filtered.error();

    // The kept zoom becomes the web view's own: it holds across navigations.
    if (setup_.window_state) (void)controller_->put_ZoomFactor(setup_.window_state->zoom());

    // Call jobs share this read-only copy, so a worker still running a command keeps the handler
    // alive after the web view has gone.
    commands_ = std::make_shared<const CommandHandler>(setup_.commands);
    return success();
}

Result<void> WebView::watch_events(ICoreWebView2_22* view22) {
    // weak_from_this gives an empty pointer unless a shared_ptr already owns the object, and with
    // an empty one the handlers would do nothing. Attaching therefore cannot move into the
    // constructor.
    std::weak_ptr<WebView> weak = weak_from_this();
    ICoreWebView2* view = view_.get();
    // The initialisers do the subscribing, in the order written. All of them run before any status
    // is looked at, so a failure in one does not stop those after it.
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
        {watch<IID_ICoreWebView2DownloadStartingEventHandler>(view22, &ICoreWebView2_4::add_DownloadStarting,
                                                              weak, &WebView::on_download_starting, &download_token_),
         "downloads"},
        {watch<IID_ICoreWebView2WebResourceRequestedEventHandler>(view, &ICoreWebView2::add_WebResourceRequested, weak,
                                                                  &WebView::on_resource_requested, &resource_token_),
         "requests of the shell's schemes"},
        {watch_permissions(view), "permission requests"},
        {full_screen_->watch(view, window_), "full screen"},
        {page_colour_->watch(view, window_), "the page's colour"},
        {watch<IID_ICoreWebView2ContextMenuRequestedEventHandler>(view22,
                                                                  &ICoreWebView2_11::add_ContextMenuRequested, weak,
                                                                  &WebView::on_context_menu, &context_menu_token_),
         "context menus"},
        {controller_->add_AcceleratorKeyPressed(
             make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler,
                          IID_ICoreWebView2AcceleratorKeyPressedEventHandler>(
                 [weak](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
                     // The sender here is the controller, not the view, so the watch helper's
                     // handler signature does not fit and the weak lock is written out.
                     auto self = weak.lock();
                     return self ? self->on_accelerator_key(args) : S_OK;
                 })
                 .get(),
             &accelerator_token_),
         "keys"},
        {controller_->add_ZoomFactorChanged(
             make_handler<ICoreWebView2ZoomFactorChangedEventHandler, IID_ICoreWebView2ZoomFactorChangedEventHandler>(
                 [weak](ICoreWebView2Controller*, IUnknown*) -> HRESULT {
                     // The event carries no factor, only an IUnknown, so on_zoom_changed takes no
                     // argument.
                     auto self = weak.lock();
                     return self ? self->on_zoom_changed() : S_OK;
                 })
                 .get(),
             &zoom_token_),
         "zoom"},
    };
    // The first failed entry in the array's order gives the message, even if later ones failed
    // too.
    for (const auto& event : watched) {
        if (FAILED(event.status)) {
            return make_error(std::string("cannot watch ") + event.what + " (" + hresult_text(event.status) + ")");
        }
    }

    const HRESULT status = view_->add_NewWindowRequested(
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
    return success();
}

Result<void> WebView::filter_requests(ICoreWebView2_22* view22) {
    for (const std::wstring_view scheme : {kAssetSchemeW, kIpcSchemeW}) {
        // The pattern is the scheme name, a colon and a star, so it matches any address of that
        // scheme, whatever the host or path.
        const std::wstring filter = std::wstring(scheme) + L":*";
        const HRESULT status = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (FAILED(status)) return make_error("cannot serve the shell's schemes (" + hresult_text(status) + ")");
    }
    // The service's documents, so that the shell's own page can be served under a failed service URL.
    const std::wstring service_documents = wide(setup_.service_origin) + L"/*";
    // Narrower than the filters above: only document loads under the service's origin raise the
    // event. Its scripts, images and fetches go to the network without passing through the shell.
    const HRESULT status = view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
        service_documents.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    if (FAILED(status)) return make_error("cannot serve the shell's own page (" + hresult_text(status) + ")");
    return success();
}

void WebView::add_page_scripts(std::function<void(Result<void>)> ready) {
    // The frame script runs in every document, sub-frames' included, before
    // the top-level-only one.
    std::vector<std::wstring> scripts;
    if (!setup_.frame_script.empty()) scripts.push_back(wide(setup_.frame_script));
    // Added whether or not there is a frame script, so the list is never empty. With nothing to
    // wait for, no report would come and ready would never run.
    scripts.push_back(wide(window_document_script(setup_.page_script)));
    struct Reports {
        std::size_t awaited = 0;
        std::function<void(Result<void>)> ready;
    };
    // The count is fixed before the first script is handed over, so an early completion cannot
    // bring it to zero too soon. With two scripts it goes 2, 1, 0, and the report that reaches 0
    // announces success.
    auto reports = std::make_shared<Reports>(Reports{scripts.size(), std::move(ready)});
    // The first failure is the answer; later reports are not waited for.
    const auto report = [reports](HRESULT status) {
        // An empty function means the answer has been given. exchange empties it before the call,
        // so neither a later report nor one made from inside ready can run it twice.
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
        // Scripts not yet handed over are skipped. One accepted earlier may still complete, and
        // its report then finds ready already used.
        if (FAILED(status)) return report(status);
    }
}

// Takes the handlers off and closes the controller, but keeps environment_, from which another
// controller can be made. Both halves check their pointer, so a second call does nothing.
void WebView::detach() {
    if (view_) {
        (void)view_->remove_NavigationStarting(navigation_token_);
        (void)view_->remove_NavigationCompleted(completed_token_);
        (void)view_->remove_ProcessFailed(process_token_);
        (void)view_->remove_ScriptDialogOpening(dialog_token_);
        (void)view_->remove_FrameNavigationStarting(frame_navigation_token_);
        // The download and menu events came with later interfaces than ICoreWebView2, so the
        // matching remove calls need a query first.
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
        if (page_colour_) page_colour_->unwatch();
        // The view is released after its last remove call and before the controller that owns it
        // is closed.
        view_.reset();
    }
    // Handlers come off first because a closed controller no longer accepts calls.
    if (controller_) {
        (void)controller_->remove_AcceleratorKeyPressed(accelerator_token_);
        (void)controller_->remove_ZoomFactorChanged(zoom_token_);
        (void)controller_->Close();
        controller_.reset();
    }
}

void WebView::resized(HWND window, bool minimized) {
    if (setup_.window_state) setup_.window_state->window_changed();
    // The shell's own page can be showing while there is no controller, so it is moved before the
    // check for one below.
    if (own_page_window_ && !minimized) {
        if (auto native = window_.lock()) own_page_window_->move_to(native->content_bounds());
    }
    if (!controller_) return;
    // A minimized window shows nothing: the web view stops rendering meanwhile.
    (void)controller_->put_IsVisible(minimized ? FALSE : TRUE);
    // A minimized window has no useful client area. Stopping here keeps the last real bounds for
    // when it is restored.
    if (minimized) return;
    RECT bounds{};
    // content_bounds is preferred as the window's own account of where content goes; the plain
    // client area serves when the window object is gone.
    if (auto native = window_.lock()) {
        bounds = native->content_bounds();
    } else {
        ::GetClientRect(window, &bounds);
    }
    (void)controller_->put_Bounds(bounds);
}

void WebView::moved() {
    if (setup_.window_state) setup_.window_state->window_changed();
    // The view's bounds are relative to its parent, so a move alone changes none of them. The
    // engine has to be told, or popups it places in screen coordinates would be worked out from
    // the old position.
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

// Runs the script and passes on its result as JSON text, or nothing on failure or when patience
// runs out. The timer, the completion handler and a refused start all report to one shared
// FirstAnswer, so they can come in any order.
void WebView::ask(const std::string& script, std::chrono::milliseconds patience, ScriptAnswer answered) {
    auto answer = std::make_shared<FirstAnswer>(std::move(answered));
    if (!view_) {
        (void)answer->report(std::nullopt);
        return;
    }
    // The completion handler holds the timer, so an answer from the engine
    // stops it on this thread; the timer's work only looks for the answer,
    // which keeps it from ever being the last to let the timer go.
    auto patience_timer = std::make_shared<WindowTimer>(window_);
    // The timer gets a weak pointer. The completion handler owns both the answer and the timer, so
    // once the engine lets go of the handler, neither is kept alive by the other.
    const std::weak_ptr<FirstAnswer> waiting = answer;
    if (!patience_timer->start(patience, [waiting] {
            if (const auto still = waiting.lock()) (void)still->report(std::nullopt);
        })) {
        // Without a timer the question is still asked, but then only the engine can end the wait.
        patience_timer.reset();
    }
    const HRESULT started = view_->ExecuteScript(
        wide(script).c_str(),
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler>(
            [answer, patience_timer](HRESULT error, LPCWSTR json) -> HRESULT {
                // Stays empty if the script failed, gave no text, or gave text that does not
                // convert to UTF-8. A script that yields null is different: it arrives as the JSON
                // text null.
                std::optional<std::string> value;
                if (SUCCEEDED(error) && json != nullptr) {
                    if (auto text = to_utf8(json)) value = std::move(text).value();
                }
                (void)answer->report(std::move(value));
                return S_OK;
            })
            .get());
    // A call refused at the start never reaches its completion handler, so the answer has to be
    // given here.
    if (FAILED(started)) (void)answer->report(std::nullopt);
}

std::optional<std::string> WebView::top_level_origin() {
    // No value means there is no view or the engine would not name its document. That is distinct
    // from the string "null", which stands for a document whose address cannot be parsed.
    if (!view_) return std::nullopt;
    LPWSTR source = nullptr;
    if (FAILED(view_->get_Source(&source))) return std::nullopt;
    const auto url = web::parse_url(take_string(source));
    // A document the shell cannot read is of no origin it could trust.
    return url ? url->origin() : std::string("null");
}

void WebView::closing() {
    // The order matters: state is saved and open permission requests and downloads are settled
    // while the view and controller still exist. The session goes before detach, and the
    // environment last, once the controller made from it is closed.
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
    // Made once and kept, so a later attach puts the same object on the new view. The first call
    // reads session_, which must exist by then.
    if (!permissions_) {
        // Answers kept in the shell's state file beside the engine's own data, for this user only.
        permissions_ = std::make_shared<PagePermissions>(setup_.title, session_->service(), setup_.state,
                                                         setup_.system.ask_permission);
    }
    return permissions_->watch(view, window_);
}

}  // namespace vanto::shell::win32
