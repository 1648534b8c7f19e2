#pragma once

// Which navigations of the main window stay in it. The window shows the
// service's https pages and nothing else from the network; web and mail links
// leave for the system's default handler, everything else is refused.

#include <string_view>

#include "shell/rules/navigation_scope.h"
#include "shell/contract/window.h"
#include "web/url.h"

namespace vanto::shell {
class AppHandle;
}

namespace vanto::signin {

// The navigation hook, asked about the window's top-level document. A
// navigation to the service's Google sign-in start becomes the browser handoff
// and is denied; other https pages of the service host and blob: URLs of the
// service origin are allowed. A document that would take the window from the
// service without leaving for the browser (data:, about:, the shell's own
// asset page, a blob: URL of another origin) is denied and goes nowhere;
// everything else is denied after `open_outside`. The window's initial empty
// document is no navigation and never reaches the hook.
shell::NavigationDecision decide_navigation(const shell::AppHandle& app, const web::Url& url);

// What decide_navigation allows with no side effect, as data for the window
// shell. Kept next to the policy so that the two cannot drift apart.
shell::NavigationScope navigation_scope(std::string_view service_host, std::string_view service_origin);

// The new-window hook: the shell never opens a second window, so the URL is
// handed outside and the request denied. The features are released on return.
shell::NewWindowResponse decide_new_window(const shell::AppHandle& app, const web::Url& url,
                                           shell::NewWindowFeatures features);

// Hands http, https and mailto URLs to the OS default handler for their
// scheme; drops every other URL and any failure of the hand-off.
void open_outside(const shell::AppHandle& app, const web::Url& url);

}  // namespace vanto::signin
