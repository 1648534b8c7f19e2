/*
 * Builds a whole answer to a custom-scheme request in memory and finishes the request with it. The
 * pairs from cross_origin_headers have the form that finish_scheme_request appends after its own
 * two headers.
 */
#include "shell/gtk/scheme_response.h"

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {

HeaderList cross_origin_headers(const std::string& origin) {
    if (origin.empty()) return {};
    // The answer names one origin instead of a wildcard, so Vary keeps a cache from reusing it for
    // another origin.
    return {{"Access-Control-Allow-Origin", origin}, {"Vary", "Origin"}};
}

void finish_scheme_request(WebKitURISchemeRequest* request, unsigned status, const char* content_type,
                           std::string_view body, const HeaderList& headers) {
    // g_bytes_new copies the body, so the caller's view has to last only for this call even if the
    // stream is read later.
    GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
    auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The header list replaces the response's own, so it carries the type as well.
    soup_message_headers_append(soup_headers, "Content-Type", content_type);
    soup_message_headers_append(soup_headers, "Cache-Control", "no-store");
    // Appending does not replace: a passed Cache-Control pair would stand beside no-store, not
    // override it.
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    // The response takes the header list over.
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace vanto::shell::gtk
