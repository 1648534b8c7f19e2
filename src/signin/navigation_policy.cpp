#include "signin/navigation_policy.h"

#include <string>
#include <string_view>

#include "config/app_settings.h"
#include "config/asset_table.h"
#include "shell/shell.h"
#include "signin/sign_in_start.h"

namespace vanto::signin {

namespace {

constexpr std::string_view kGoogleSignInStartPath = "/auth/google/start";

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
    if (scheme == "data" || scheme == "blob") return shell::NavigationDecision::allow;
    if (scheme == "about" || scheme == config::kAssetScheme) return shell::NavigationDecision::allow;
    open_outside(app, url);
    return shell::NavigationDecision::deny;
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
