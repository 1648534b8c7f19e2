/*
 * Carries out a page session's verbs on the window's WebView2 view. Work that needs the view goes
 * through with_view, which runs it at once or hands it over to run after the controller is made
 * again. The shell's own page is held as text and moves through a small state: loading it makes it
 * pending, its NavigationStarting arms it, and the document request that follows takes it and ends
 * the state. Delayed tasks wait in one map, and arm and run_due take turns setting the window's
 * timer for whichever is due first.
 */
#include "shell/win32/webview2_engine.h"

#include <algorithm>
#include <utility>

#include "shell/win32/com_handler.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

Webview2Engine::~Webview2Engine() = default;

bool Webview2Engine::own_page_navigation(std::string_view url) {
    // NavigationStarting names the URI the shell gave Navigate
    // (https://learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events);
    // whatever else comes first takes the own page's place.
    const bool own = own_page_ == OwnPage::pending && url == own_page_url_;
    // Only a pending page can be armed, so a second navigation to the same URL finds it armed
    // already, drops it to none and is treated as an ordinary load.
    own_page_ = own ? OwnPage::armed : OwnPage::none;
    return own;
}

bool Webview2Engine::serve_own_page(ICoreWebView2WebResourceRequestedEventArgs* args, std::string_view url) {
    if (own_page_ != OwnPage::armed) return false;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
    // An image or script requested under the same URL is not the page; it leaves the state armed
    // for the document request.
    if (FAILED(args->get_ResourceContext(&context)) || context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT) {
        return false;
    }
    // A request carries no fragment.
    const std::string_view page = own_page_url_;
    // A page loaded as "page#top" is requested as "page"; with no '#', find gives npos and substr
    // keeps the whole URL.
    if (url != page.substr(0, page.find('#'))) return false;
    // One request uses the page up, so a later reload of this URL goes to the network.
    own_page_ = OwnPage::none;
    // Never kept as the service's page.
    view_.respond(args, 200, "text/html; charset=utf-8", own_page_html_, std::string(), "Cache-Control: no-store");
    return true;
}

void Webview2Engine::downloading(DownloadId id, ICoreWebView2DownloadStartingEventArgs* args) {
    // The event is borrowed without a reference; saving and cancelling act only while it is set
    // and the id matches.
    downloading_id_ = id;
    downloading_ = args;
}

// The work may run after the caller has returned, so callers capture owned strings rather than
// their string_view arguments. If making the controller again still leaves no view, the work is
// dropped.
void Webview2Engine::with_view(std::function<void(ICoreWebView2&)> work) {
    if (view_.view_ && !view_lost_) return work(*view_.view_.get());
    view_.recreate_controller([this, work = std::move(work)] {
        view_lost_ = false;
        if (view_.view_) work(*view_.view_.get());
    });
}

void Webview2Engine::load_impl(std::string_view url) {
    with_view([this, target = wide(url)](ICoreWebView2& view) {
        // Cleared before Navigate, so an own page still waiting cannot claim this load's
        // navigation.
        own_page_ = OwnPage::none;
        (void)view.Navigate(target.c_str());
    });
}

void Webview2Engine::load_own_page_impl(std::string_view html, std::string_view url) {
    with_view([this, html = std::string(html), url = std::string(url)](ICoreWebView2& view) {
        own_page_url_ = url;
        own_page_html_ = html;
        // Set before Navigate, so NavigationStarting finds the URL, the text and the state in
        // place.
        own_page_ = OwnPage::pending;
        // No navigation follows a failed call; left pending, the page would be served for a later
        // load of the same URL.
        if (FAILED(view.Navigate(wide(url).c_str()))) own_page_ = OwnPage::none;
    });
}

void Webview2Engine::reload_impl(bool) {
    // WebView2's Reload has no way past the cache.
    with_view([](ICoreWebView2& view) { (void)view.Reload(); });
}

std::string Webview2Engine::current_url_impl() const {
    LPWSTR source = nullptr;
    if (!view_.view_ || FAILED(view_.view_->get_Source(&source))) return std::string();
    return take_string(source);
}

void Webview2Engine::evaluate_impl(std::string_view script) { view_.eval(std::string(script)); }

void Webview2Engine::add_page_script_impl(const PageScript& script) {
    // Every document's frames run the scripts WebView2 adds; a script for the
    // top level only keeps to it by itself (window_document_script).
    with_view([source = wide(script.source)](ICoreWebView2& view) {
        (void)view.AddScriptToExecuteOnDocumentCreated(source.c_str(), nullptr);
    });
}

LaterId Webview2Engine::run_later_impl(std::chrono::milliseconds delay, std::function<void()> task) {
    const LaterId id = next_later_++;
    later_.emplace(id, Later{now_impl() + delay, std::move(task)});
    arm();
    return id;
}

// The timer is left running: run_due finds no task under this id and arms the next one.
void Webview2Engine::cancel_later_impl(LaterId id) { later_.erase(id); }

void Webview2Engine::arm() {
    const auto earliest = std::min_element(later_.begin(), later_.end(),
                                           [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    // Ids start at 1, so 0 in armed_ means that no task holds the timer. On equal due times the
    // lower id wins, as the map is ordered by id.
    if (earliest == later_.end() || earliest->first == armed_) return;
    armed_ = earliest->first;
    // An overdue task gets no negative delay: due at 950 with the clock at 1000 gives 0.
    const auto delay = std::max(earliest->second.due - now_impl(), std::chrono::milliseconds(0));
    view_.later(delay, [this, id = armed_] { run_due(id); });
}

void Webview2Engine::run_due(LaterId id) {
    if (armed_ == id) armed_ = 0;
    const auto found = later_.find(id);
    if (found != later_.end()) {
        // Moved out: the task may start another one.
        auto task = std::move(found->second.task);
        // Erased before it runs, so the task may add or cancel others, or cancel its own id,
        // without disturbing this lookup.
        later_.erase(found);
        task();
    }
    arm();
}

std::chrono::milliseconds Webview2Engine::now_impl() const { return view_.setup_.system.now(); }

void Webview2Engine::show_prompt_impl(Prompt prompt, std::function<void(bool accepted)> answered) {
    auto window = view_.window_.lock();
    // Closing it without a choice refuses, and so does a window that is gone.
    if (!window || !window->queue([prompt, answered](HWND owner) {
            const std::wstring text = wide(prompt.text);
            // Anything but OK counts as a refusal, including the 0 MessageBoxW returns when it
            // fails.
            answered(::MessageBoxW(owner, text.c_str(), nullptr, MB_OKCANCEL | MB_ICONQUESTION) == IDOK);
        })) {
        answered(false);
    }
}

void Webview2Engine::save_download_impl(DownloadId id, std::string_view name) {
    if (id != downloading_id_ || downloading_ == nullptr) return;
    // A download that could not be taken over is cancelled, or WebView2 would carry on with it by
    // default.
    if (!view_.save_download(id, downloading_, std::string(name))) (void)downloading_->put_Cancel(TRUE);
}

void Webview2Engine::cancel_download_impl(DownloadId id) {
    if (id == downloading_id_ && downloading_ != nullptr) (void)downloading_->put_Cancel(TRUE);
}

double Webview2Engine::zoom_impl() const {
    double factor = 1.0;
    if (view_.controller_) (void)view_.controller_->get_ZoomFactor(&factor);
    return factor;
}

void Webview2Engine::set_zoom_impl(double level) { view_.set_zoom(level); }

}  // namespace vanto::shell::win32
