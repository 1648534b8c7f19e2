// WebView's top-level navigation decisions, frame navigations and new-window
// requests.

#include "shell/win32/engine_text.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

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

HRESULT WebView::on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    // A frame's navigation is the page's business; the shell only remembers it.
    LPWSTR uri = nullptr;
    if (SUCCEEDED(args->get_Uri(&uri))) note_navigation(args, take_string(uri));
    return S_OK;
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

bool WebView::is_service_page(const web::Url& url) const { return url.origin() == setup_.service_origin; }

bool WebView::top_level_is_service() {
    const auto origin = top_level_origin();
    return origin && *origin == setup_.service_origin;
}

}  // namespace vanto::shell::win32
