/*
 * Plays the browser's side of WebView2 for one web view, with no browser behind it. Calls from the
 * shell are written to a shared EngineRecord; a navigation runs inside the call through
 * start_navigation, while script completions are queued with Later::run. Successive web views
 * share one record, so each notes the controller count when it is built and compares it with the
 * record's live controller to tell whether it is still the current one.
 */
#pragma once

// The stand-in engine's web view (ICoreWebView2 up to ICoreWebView2_27): the
// handlers the shell installs, its navigations, scripts and filters, kept in
// the record; it stops answering once its browser process has ended.

#include <memory>
#include <string>

#include "stand_in/engine_settings.h"
#include "stand_in/navigation.h"

namespace vanto::test::stand_in::detail {

// Pages, scripts and filters live in the record and not here, so they outlast the object; only the
// generation number is its own.
class WebView final
    : public ComObject<ComInterface<
          ICoreWebView2_27Base, IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3, IID_ICoreWebView2_4,
          IID_ICoreWebView2_5, IID_ICoreWebView2_6, IID_ICoreWebView2_7, IID_ICoreWebView2_8, IID_ICoreWebView2_9,
          IID_ICoreWebView2_10, IID_ICoreWebView2_11, IID_ICoreWebView2_12, IID_ICoreWebView2_13, IID_ICoreWebView2_14,
          IID_ICoreWebView2_15, IID_ICoreWebView2_16, IID_ICoreWebView2_17, IID_ICoreWebView2_18, IID_ICoreWebView2_19,
          IID_ICoreWebView2_20, IID_ICoreWebView2_21, IID_ICoreWebView2_22, IID_ICoreWebView2_23, IID_ICoreWebView2_24,
          IID_ICoreWebView2_25, IID_ICoreWebView2_26, IID_ICoreWebView2_27>> {
public:
    // The environment raises controllers_created before it queues the making of the web view, so
    // the first one takes generation 1, the number live_controller was given as well.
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
        // Recorded before the navigation starts, so the string is kept even when start_navigation
        // returns false; the caller gets S_OK either way.
        record_->strings.emplace_back(html);
        // The engine names such a document by a data: URL; its origin is about:blank's
        // (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#navigatetostring).
        if (start_navigation(*record_, this, L"data:text/html;charset=utf-8;base64,PCFkb2N0eXBl", L"about:blank")) {
            record_->current_page_from_string = true;
        }
        return S_OK;
    }
    VANTO_STAND_IN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                         record_->on_navigation_completed)
    VANTO_STAND_IN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, record_->on_process_failed)
    VANTO_STAND_IN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, record_->on_script_dialog)
    VANTO_STAND_IN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler,
                         record_->on_permission_requested)
    VANTO_STAND_IN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                         record_->on_frame_navigation_starting)
    VANTO_STAND_IN_EVENT(FrameCreated, ICoreWebView2FrameCreatedEventHandler, record_->on_frame_created)
    VANTO_STAND_IN_EVENT(ScreenCaptureStarting, ICoreWebView2ScreenCaptureStartingEventHandler,
                         record_->on_screen_capture)
    VANTO_STAND_IN_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                         record_->on_full_screen_changed)
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
        return give(contains, record_->contains_full_screen);
    }
    VANTO_STAND_IN_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, record_->on_download_starting)
    VANTO_STAND_IN_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler, record_->on_dom_content_loaded)
    VANTO_STAND_IN_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler, record_->on_context_menu)
    HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) override {
        if (!live()) return E_UNEXPECTED;
        record_->print_dialogs.push_back(kind);
        return S_OK;
    }
    VANTO_STAND_IN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                         record_->on_navigation_starting)
    VANTO_STAND_IN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, record_->on_new_window)
    VANTO_STAND_IN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, record_->on_resource)
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override {
        // Filters pile up in call order, duplicates included; nothing is matched against them
        // here.
        record_->filters.push_back(Filter{uri, context, sources});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        // The script applies to documents created after its handler has
        // reported ("you must wait for the handler before you can be sure that
        // the script is ready to execute on future navigations").
        record_->document_scripts.emplace_back(script);
        // Raised now and lowered in the completion, so the count stays above zero while a script
        // of this web view is still to be reported.
        ++record_->scripts_pending;
        auto done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler);
        // The id is the script's position in the record, counted from 1: the first script added
        // gets "1".
        const std::wstring id = std::to_wstring(record_->document_scripts.size());
        // The completion holds the record and a copy of the generation, not this object, so it can
        // still run after the web view has been released.
        auto record = record_;
        const int generation = generation_;
        Later::run([done, id, record, generation] {
            // A new controller sets scripts_pending back to 0, so a completion left from an
            // earlier web view must not lower the new count. If web view 1 adds a script,
            // controller 2 is made and web view 2 adds one, the count is 1; the first completion
            // finds generation 1 against 2 and leaves it.
            if (generation == record->controllers_created && record->scripts_pending > 0) --record->scripts_pending;
            // script_failure is read when the completion runs, so a value set after the call still
            // counts. On failure the handler gets a null id, though the script stays in
            // document_scripts.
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
        // script_result has already been asked, during the call, so a held result is fixed at this
        // point. Holding stores the pair even without a handler, so whoever completes held_scripts
        // has to check for that.
        if (record_->hold_script_results) {
            record_->held_scripts.emplace_back(done, result);
        } else if (done) {
            Later::run([done, result] { done->Invoke(S_OK, result.c_str()); });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (!live()) return E_UNEXPECTED;
        // The record keeps the address the shell asked for, even when navigate_reported_as puts
        // another in its place: asked for A and reported as B, navigations holds A and
        // start_navigation gets B.
        record_->navigations.emplace_back(uri);
        // The navigation begins at once: NavigationStarting comes before any request.
        const std::wstring reported = record_->navigate_reported_as.value_or(uri);
        (void)start_navigation(*record_, this, reported, reported);
        return S_OK;
    }

private:
    // A web view whose browser process ended is closed for good.
    bool live() const { return generation_ == record_->live_controller; }
    // Must stay declared before generation_: members are initialised in this order, and
    // generation_ is read through record_ after the constructor's argument has been moved from.
    std::shared_ptr<EngineRecord> record_;
    int generation_;
};

}  // namespace vanto::test::stand_in::detail
