#pragma once

// What "the service" is, asked in the two ways every rule of the window asks
// it. The top-level document may show every https page of the service's host,
// on any port and with any user information, so that a port in a link never
// turns one of the service's own pages into an outward link. Whatever gives a
// page something (the bridge and its permissions, the sign-in exchange,
// downloads, dialogs without a click) is granted to the whole origin only,
// port included (the same-origin rule of the WHATWG HTML standard,
// https://html.spec.whatwg.org/#same-origin): a page on another port of the
// service's host is shown but gets nothing of the service.

#include <optional>
#include <string>
#include <string_view>

#include "web/url.h"

namespace vanto::shell {

class ServiceIdentity {
public:
    // The service's serialised https origin ("https://vanto.app"); nothing
    // for anything else (another scheme, a path, a URL that does not parse).
    static std::optional<ServiceIdentity> of_origin(std::string_view origin);

    const std::string& origin() const noexcept { return origin_; }
    const std::string& host() const noexcept { return host_; }

    // May the top-level document show `url`: an https page of the service's
    // host (scheme and host), or a blob: document the service itself made
    // (its origin, that of the URL inside it, granted as a whole).
    bool may_show_at_top(const web::Url& url) const;
    // The same for text; what does not parse is shown nowhere.
    bool may_show_at_top(std::string_view url) const;

    // May a document of the serialised origin `origin` be granted something.
    bool may_grant(std::string_view origin) const noexcept { return origin == origin_; }
    // The same for the document at `url` (a blob: URL carries its maker's origin).
    bool may_grant_url(std::string_view url) const;

private:
    ServiceIdentity(std::string origin, std::string host) : origin_(std::move(origin)), host_(std::move(host)) {}

    std::string origin_;
    std::string host_;
};

}  // namespace vanto::shell
