#pragma once

// Which navigations of the main window stay in it. The window shows the
// service's https pages and nothing else from the network; web and mail links
// leave for the system's default handler, everything else is refused.

#include <string_view>

#include "shell/navigation_scope.h"
#include "shell/window.h"
#include "web/url.h"

namespace vanto::shell {
class AppHandle;
}

namespace vanto::signin {

// The navigation hook. A navigation to the service's Google sign-in start
// becomes the browser handoff and is denied; other https pages of the service
// host, data:, blob:, about: and the shell's own asset scheme are allowed;
// everything else is denied after `open_outside`.
shell::NavigationDecision decide_navigation(const shell::AppHandle& app, const web::Url& url);

// What decide_navigation allows with no side effect, as data for the window
// shell. Kept next to the policy so that the two cannot drift apart.
shell::NavigationScope navigation_scope(std::string_view service_host);

// The new-window hook: the shell never opens a second window, so the URL is
// handed outside and the request denied. The features are released on return.
shell::NewWindowResponse decide_new_window(const shell::AppHandle& app, const web::Url& url,
                                           shell::NewWindowFeatures features);

// Hands http, https and mailto URLs to the OS default handler for their
// scheme; drops every other URL and any failure of the hand-off.
void open_outside(const shell::AppHandle& app, const web::Url& url);

}  // namespace vanto::signin
