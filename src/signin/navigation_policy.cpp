#include "signin/navigation_policy.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "config/app_settings.h"
#include "config/asset_table.h"
#include "shell/shell.h"
#include "signin/sign_in_start.h"

namespace vanto::signin {

namespace {

constexpr std::string_view kGoogleSignInStartPath = "/auth/google/start";

// Content that never comes from the network: stays in the window whatever its origin.
constexpr std::array<std::string_view, 4> kLocalContentSchemes = {"data", "blob", "about", config::kAssetScheme};

bool is_local_content(std::string_view scheme) noexcept {
    return std::ranges::find(kLocalContentSchemes, scheme) != kLocalContentSchemes.end();
}

bool is_service_page(const web::Url& url, std::string_view service_host) noexcept {
    return url.scheme() == "https" && url.has_host() && url.host() == service_host;
}

}  // namespace

shell::NavigationDecision decide_navigation(const shell::AppHandle& app, const web::Url& url) {
    const std::string_view scheme = url.scheme();
    if (is_service_page(url, app.settings().service_host)) {
        if (url.path() == kGoogleSignInStartPath) {
            start_sign_in(app, url);
            return shell::NavigationDecision::deny;
        }
        return shell::NavigationDecision::allow;
    }
    if (is_local_content(scheme)) return shell::NavigationDecision::allow;
    open_outside(app, url);
    return shell::NavigationDecision::deny;
}

shell::NavigationScope navigation_scope(std::string_view service_host) {
    shell::NavigationScope scope;
    scope.https_host = service_host;
    scope.https_excluded_path = kGoogleSignInStartPath;
    scope.open_schemes.assign(kLocalContentSchemes.begin(), kLocalContentSchemes.end());
    return scope;
}

shell::NewWindowResponse decide_new_window(const shell::AppHandle& app, const web::Url& url,
                                           shell::NewWindowFeatures features) {
    open_outside(app, url);
    features.platform_handles.reset();
    return shell::NewWindowResponse::deny;
}

void open_outside(const shell::AppHandle& app, const web::Url& url) {
    const std::string_view scheme = url.scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return;
    (void)app.open_url(std::string(url.href()));
}

}  // namespace vanto::signin
