/*
 * Decides whether a URL is in scope: on the scope's https host everything but one exact path
 * passes, and any other URL is judged by scheme alone.
 */
#include "shell/navigation_scope.h"

#include <algorithm>

namespace vanto::shell {

bool in_navigation_scope(const NavigationScope& scope, const web::Url& url) noexcept {
    const std::string_view scheme = url.scheme();
    if (scheme == "https" && url.has_host() && url.host() == scope.https_host) {
        return url.path() != scope.https_excluded_path;
    }
    return std::ranges::any_of(scope.open_schemes, [scheme](const std::string& open) { return open == scheme; });
}

}  // namespace vanto::shell
