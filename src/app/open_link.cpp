#include "app/open_link.h"

#include <array>

#include "config/app_settings.h"
#include "shell/contract/link_scheme_service.h"
#include "shell/contract/main_window.h"
#include "shell/contract/shell.h"
#include "signin/service_path.h"
#include "web/json.h"

namespace vanto::app {

namespace {

// What a browser would ask the service for: the path and whatever follows it.
std::string path_and_after(const OpenRequest& request) {
    std::string text = request.path;
    if (!request.query.empty()) text += "?" + request.query;
    if (!request.fragment.empty()) text += "#" + request.fragment;
    return text;
}

bool is_open_link(const web::Url& url) noexcept {
    // The parser keeps a non-special URL's host as written, so "OPEN" is another host.
    return url.scheme() == config::kLinkScheme && url.has_host() && url.host() == kOpenLinkHost;
}

}  // namespace

std::optional<OpenRequest> read_open_link(const web::Url& link) {
    if (!is_open_link(link)) return std::nullopt;
    OpenRequest request{std::string(link.path()), std::string(link.query().value_or(std::string_view())),
                        std::string(link.fragment().value_or(std::string_view()))};
    // Judged whole, as the sign-in's next page is: the query and fragment are the page's too.
    if (!signin::is_service_path(path_and_after(request))) {
        return OpenRequest{std::string(signin::kDefaultServicePath), {}, {}};
    }
    return request;
}

std::string open_request_url(std::string_view service_origin, const OpenRequest& request) {
    return std::string(service_origin) + path_and_after(request);
}

std::string open_event_script(std::string_view service_origin, const OpenRequest& request) {
    const std::array<web::JsonStringMember, 3> detail{
        {{"path", request.path}, {"query", request.query}, {"fragment", request.fragment}}};
    // `location` cannot be replaced or shadowed by a page: a document of
    // another origin never sees the event, so it can never keep the window.
    std::string script = "(() => {\n  if (location.origin !== ";
    web::append_json_string_literal(script, service_origin);
    script += ") return false;\n  return !window.dispatchEvent(new CustomEvent(";
    web::append_json_string_literal(script, kOpenEventName);
    script += ", { cancelable: true, detail: ";
    web::append_json_object_of_strings(script, detail);
    script += " }));\n})()";
    return script;
}

std::string open_page_script(std::string_view url) {
    std::string script = "location.assign(";
    web::append_json_string_literal(script, url);
    script += ")";
    return script;
}

namespace {

void offer_to_page(const shell::AppHandle& app, shell::Window& window, const OpenRequest& request) {
    const std::string& service_origin = app.settings().service_origin;
    std::string navigation = open_page_script(open_request_url(service_origin, request));
    if (const auto shown = window.top_level_origin(); shown && *shown != service_origin) {
        (void)window.eval(std::move(navigation));
        return;
    }
    auto go = [app, navigation](std::optional<std::string> answer) {
        // Only a plain `true` is a cancel: a page that threw, or answered late, is navigated.
        if (answer == "true") return;
        if (const auto main = app.window(shell::kMainWindowLabel)) (void)main->eval(navigation);
    };
    if (!window.ask(open_event_script(service_origin, request), kOpenEventPatience, go)) {
        (void)window.eval(std::move(navigation));
    }
}

}  // namespace

void open_links(const shell::AppHandle& app, const std::vector<web::Url>& urls) {
    for (const web::Url& url : urls) {
        const auto request = read_open_link(url);
        if (!request) continue;
        const auto window = app.window(shell::kMainWindowLabel);
        if (!window) continue;
        offer_to_page(app, *window, *request);
        shell::bring_to_front(*window);
    }
}

std::string first_page_url(const shell::AppHandle& app) {
    const auto link = shell::find_launch_link(app.platform().this_launch().args, app.link_scheme().schemes());
    const auto request = link ? read_open_link(*link) : std::nullopt;
    return open_request_url(app.settings().service_origin,
                            request.value_or(OpenRequest{std::string(signin::kDefaultServicePath), {}, {}}));
}

}  // namespace vanto::app
