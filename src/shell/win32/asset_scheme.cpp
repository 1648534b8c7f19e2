/*
 * Answers the web view's resource requests by scheme: vanto-asset from the asset table, vanto-ipc
 * through serve_call, and the rest offered to the engine's own-page handling. A request whose
 * address cannot be read or parsed gets no response from here, and the handler still returns S_OK.
 */
#include "shell/win32/asset_scheme.h"

#include "shell/win32/bridge_transport.h"
#include "shell/win32/engine_text.h"
#include "shell/win32/web_view.h"

namespace vanto::shell::win32 {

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
        (void)engine_->serve_own_page(args, url->href());
    }
    return S_OK;
}

void WebView::serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                          const web::Url& url) {
    // The service's own pages may read the fallback page; no other site may.
    const std::string origin = request_header(request, L"Origin");
    // The whole origin is compared, port included, so a page on another port of the service's host
    // gets the empty string, as does every request while session_ is null.
    const std::string allowed = session_ && session_->service().may_grant(origin) ? origin : std::string();
    // The 404 answers carry the allowed origin too, so that the service's page can read why its
    // request failed.
    if (setup_.assets == nullptr) return respond(args, 404, "text/plain; charset=utf-8", "no assets", allowed);
    auto page = config::lookup_asset(*setup_.assets, url.path());
    if (!page) return respond(args, 404, "text/plain; charset=utf-8", page.error().message, allowed);
    respond(args, 200, "text/html", *page, allowed);
}

}  // namespace vanto::shell::win32
