/*
 * Sorts navigations into those that stay in the window, those handed to the system and those
 * dropped. decide_navigation asks the service's identity first and treats what is left by scheme,
 * while navigation_scope gives the window shell the allowed set as data. Both hooks send outside
 * links through open_outside, which alone decides what reaches the system.
 */
#include "signin/navigation_policy.h"

#include <string>
#include <string_view>

#include "config/app_settings.h"
#include "config/asset_table.h"
#include "shell/contract/shell.h"
#include "shell/session/service_identity.h"
#include "signin/sign_in_start.h"

namespace vanto::signin {

namespace {

constexpr std::string_view kGoogleSignInStartPath = "/auth/google/start";

}  // namespace

shell::NavigationDecision decide_navigation(const shell::AppHandle& app, const web::Url& url) {
    const std::string_view scheme = url.scheme();
    const auto service = shell::ServiceIdentity::of_origin(app.settings().service_origin);
    // If the configured origin yields no identity, no navigation is allowed at all.
    if (service && service->may_show_at_top(url)) {
        if (scheme == "https" && url.path() == kGoogleSignInStartPath) {
            start_sign_in(app, url);
            return shell::NavigationDecision::deny;
        }
        return shell::NavigationDecision::allow;
    }
    // A document of no service origin (another origin's blob:, data:, about:,
    // the shell's own asset page) would be drawn over the whole window in
    // place of the service: it goes nowhere, not even to the browser.
    if (scheme == "blob" || scheme == "data" || scheme == "about" || scheme == config::kAssetScheme) {
        return shell::NavigationDecision::deny;
    }
    open_outside(app, url);
    return shell::NavigationDecision::deny;
}

shell::NavigationScope navigation_scope(std::string_view service_host, std::string_view service_origin) {
    shell::NavigationScope scope;
    scope.https_host = service_host;
    // Left out of the scope because this path has a side effect: it has to reach
    // decide_navigation, which starts the sign-in.
    scope.https_excluded_path = kGoogleSignInStartPath;
    scope.blob_origin = service_origin;
    return scope;
}

shell::NewWindowResponse decide_new_window(const shell::AppHandle& app, const web::Url& url,
                                           shell::NewWindowFeatures features) {
    // No origin is checked here, so a page of the service that asks for a new window also opens
    // outside.
    open_outside(app, url);
    features.platform_handles.reset();
    return shell::NewWindowResponse::deny;
}

void open_outside(const shell::AppHandle& app, const web::Url& url) {
    const std::string_view scheme = url.scheme();
    // A list of what may pass: a file: URL, for example, stops here.
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return;
    (void)app.open_url(std::string(url.href()));
}

}  // namespace vanto::signin
