#pragma once

// Links "vanto://open/<path>[?query][#fragment]": the service's pages and
// mails ask the installed shell to show one of the service's pages. The page
// in the window decides first: a single-page app may route the link itself.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/url.h"

namespace vanto::shell {
class AppHandle;
}

namespace vanto::app {

// The host of the shell's scheme whose links carry a page of the service.
inline constexpr std::string_view kOpenLinkHost = "open";

// The event the top-level document of the service receives before the window
// is navigated; cancelling it keeps the document.
inline constexpr std::string_view kOpenEventName = "vanto:open";

// How long the page may take to answer the event before the window is
// navigated all the same.
inline constexpr std::chrono::milliseconds kOpenEventPatience{1000};

// The page a link asks for: a path of the service (signin::is_service_path)
// with its query and fragment, each without its leading '?' or '#' and empty
// when the link has none.
struct OpenRequest {
    std::string path;
    std::string query;
    std::string fragment;

    friend bool operator==(const OpenRequest&, const OpenRequest&) = default;
};

// The request of a link of the shell's scheme with the host "open"; nothing
// for any other URL. A link whose path, query and fragment together are no
// path of the service asks for the service's default page, nothing more.
std::optional<OpenRequest> read_open_link(const web::Url& link);

// The request's page at the service.
std::string open_request_url(std::string_view service_origin, const OpenRequest& request);

// The script the window's top-level document runs first. In a document of
// `service_origin` it dispatches a cancellable kOpenEventName event on
// `window` whose detail is {path, query, fragment}; its completion value is
// true only when that document cancelled the event, false elsewhere. Every
// value is written as a JSON string literal.
std::string open_event_script(std::string_view service_origin, const OpenRequest& request);

// The script that sends the document to `url` as a link the page followed
// would: the page's beforeunload still has its say.
std::string open_page_script(std::string_view url);

// The opened-link listener. For each open link of the delivery, in order:
// when the window shows a document of the service, the document decides
// through the event (no answer within kOpenEventPatience, or no answer at
// all, is a "go"); any other document is sent to the page at once. Then the
// window comes to the front. Other links are ignored.
void open_links(const shell::AppHandle& app, const std::vector<web::Url>& urls);

// The window's first page: the page an open link given to this very launch
// asks for, else the service's default page.
std::string first_page_url(const shell::AppHandle& app);

}  // namespace vanto::app
