/*
 * Answers each request for the asset scheme in one step: the path is looked up in the asset table,
 * and the request is finished with either the page or a 404 carrying the lookup's error text.
 */
#include "shell/gtk/asset_scheme.h"

#include "shell/gtk/scheme_response.h"

namespace vanto::shell::gtk {

void AssetScheme::handle(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is looked up as "/".
    auto page = config::lookup_asset(assets_, path != nullptr ? path : "/");
    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = request_headers != nullptr ? soup_message_headers_get_one(request_headers, "Origin") : nullptr;
    // The service's own pages may read the fallback page; no other site may.
    const HeaderList headers =
        origin != nullptr && service_.may_grant(origin) ? cross_origin_headers(service_.origin()) : HeaderList{};
    // Both answers carry the same headers, so a granted origin can read the 404 as well.
    if (!page) {
        finish_scheme_request(request, 404, "text/plain; charset=utf-8", page.error().message, headers);
        return;
    }
    finish_scheme_request(request, 200, "text/html", *page, headers);
}

}  // namespace vanto::shell::gtk
