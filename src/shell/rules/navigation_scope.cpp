/*
 * Tests a URL against a scope: an https URL on the scope's host is settled by its path alone,
 * anything else must be a blob: URL of the scope's origin.
 */
#include "shell/rules/navigation_scope.h"


namespace vanto::shell {

bool in_navigation_scope(const NavigationScope& scope, const web::Url& url) noexcept {
    const std::string_view scheme = url.scheme();
    if (scheme == "https" && url.has_host() && url.host() == scope.https_host) {
        return url.path() != scope.https_excluded_path;
    }
    // The check for empty keeps an unset origin from matching anything.
    return scheme == "blob" && !scope.blob_origin.empty() && url.origin() == scope.blob_origin;
}

}  // namespace vanto::shell
