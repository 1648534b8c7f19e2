#pragma once

// The engine's settings that make the web view an application's rather than
// a browser's. WebKitGTK draws no status bubble and takes no swipe through
// the history unless asked to, so what is left to decide is whether the
// developer tools are there: only in a build for the service's developers.
// The capture settings belong to the permissions (permissions.h).

#include <webkit/webkit.h>

namespace vanto::shell::gtk {

void apply_desktop_settings(WebKitWebView* view, bool developer_tools);

}  // namespace vanto::shell::gtk
