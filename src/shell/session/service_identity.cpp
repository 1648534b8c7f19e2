/*
 * Parses URLs and compares them with the service's host or its whole origin; text that does not
 * parse is refused.
 */
#include "shell/session/service_identity.h"

namespace vanto::shell {

std::optional<ServiceIdentity> ServiceIdentity::of_origin(std::string_view origin) {
    const auto url = web::parse_url(origin);
    // The last comparison demands the exact serialised form: an origin with a trailing slash
    // parses, but url->origin() lacks the slash, so it fails.
    if (!url || url->scheme() != "https" || !url->has_host() || url->origin() != origin) return std::nullopt;
    return ServiceIdentity(std::string(origin), std::string(url->host()));
}

bool ServiceIdentity::may_show_at_top(const web::Url& url) const {
    if (url.scheme() == "https") return url.has_host() && url.host() == host_;
    // Any scheme but https and blob ends here as false.
    return url.scheme() == "blob" && may_grant(url.origin());
}

bool ServiceIdentity::may_show_at_top(std::string_view url) const {
    const auto parsed = web::parse_url(url);
    return parsed && may_show_at_top(*parsed);
}

bool ServiceIdentity::may_grant_url(std::string_view url) const {
    const auto parsed = web::parse_url(url);
    return parsed && may_grant(parsed->origin());
}

}  // namespace vanto::shell
