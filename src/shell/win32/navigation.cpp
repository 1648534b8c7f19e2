// The engine's navigations of the top level and of frames, handed to the
// page session, and its new-window requests.

#include "shell/win32/com_ptr.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

namespace {

// The Referer a navigation is sent with, for the download it may become.
std::string referer_of(ICoreWebView2NavigationStartingEventArgs* args) {
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    BOOL present = FALSE;
    LPWSTR referer = nullptr;
    if (FAILED(args->get_RequestHeaders(headers.put())) || !headers ||
        FAILED(headers->Contains(L"Referer", &present)) || !present ||
        FAILED(headers->GetHeader(L"Referer", &referer))) {
        // A missing header and a failed call look the same to the caller: an empty Referer, which
        // does not stop the navigation.
        return std::string();
    }
    return take_string(referer);
}

NavigationRequest request_of(ICoreWebView2NavigationStartingEventArgs* args, std::string url,
                             NavigationFrame frame) {
    BOOL user = FALSE;
    // If the engine cannot say, the navigation counts as not started by the user.
    const bool gesture = SUCCEEDED(args->get_IsUserInitiated(&user)) && user != FALSE;
    return NavigationRequest{std::move(url), frame, gesture, referer_of(args)};
}

}  // namespace

HRESULT WebView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    // Cancelling is the answer to an address that cannot be had, and the result of put_Cancel
    // becomes the handler's own.
    if (FAILED(args->get_Uri(&uri))) return args->put_Cancel(TRUE);
    auto url = web::parse_url(take_string(uri));
    // What the shell cannot read does not load.
    if (!url || !session_) return args->put_Cancel(TRUE);
    // Stays 0 if the engine gives no id.
    UINT64 id = 0;
    (void)args->get_NavigationId(&id);
    // The engine's own pages are not put to the session, and they are recorded below with an empty
    // address.
    const bool own_page = engine_->own_page_navigation(url->href());
    if (!own_page) {
        const auto request = request_of(args, std::string(url->href()), NavigationFrame::top_level);
        if (session_->navigation_requested(request) == NavigationVerdict::refuse) return args->put_Cancel(TRUE);
    }
    // Reached only by navigations let through: a refused one has returned above, so these two
    // fields keep describing the one before it.
    last_navigation_ = id;
    last_navigation_uri_ = own_page ? std::string() : std::string(url->href());
    return S_OK;
}

HRESULT WebView::on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri)) || !session_) return S_OK;
    // The address goes to the session as the engine spells it, without parse_url. last_navigation_
    // is left alone, as it follows the top level only.
    const auto request = request_of(args, take_string(uri), NavigationFrame::sub_frame);
    if (session_->navigation_requested(request) == NavigationVerdict::refuse) return args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT WebView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Handled with no window given: the engine opens nothing.
    (void)args->put_Handled(TRUE);
    LPWSTR uri = nullptr;
    // The request already counts as handled, so returning here simply opens nothing.
    if (FAILED(args->get_Uri(&uri))) return S_OK;
    auto url = web::parse_url(take_string(uri));
    if (!url || !setup_.on_new_window) return S_OK;
    NewWindowFeatures features;
    ICoreWebView2WindowFeatures* window_features = nullptr;
    if (SUCCEEDED(args->get_WindowFeatures(&window_features)) && window_features != nullptr) {
        // Takes over the reference get_WindowFeatures handed out, so there is no AddRef; the
        // deleter releases it when the last copy goes. The void pointer keeps the COM type out of
        // NewWindowFeatures.
        features.platform_handles = std::shared_ptr<void>(
            window_features, [](void* held) { static_cast<ICoreWebView2WindowFeatures*>(held)->Release(); });
    }
    (void)setup_.on_new_window(*url, std::move(features));
    return S_OK;
}

}  // namespace vanto::shell::win32
