#pragma once

// A page's element full screen, as the window's. The shell's script in every
// document names the document before its request reaches the engine (see
// requester_intents.h), and the decision table answers at once: a refused
// document's request fails in the page and never reaches the engine. WebKitGTK
// then asks before the window follows ("enter-fullscreen"): a request no
// document named (one that got past the script) is an unknown frame's, and the
// window stays as it is, though the engine still lets the element fill the
// view. Allowed, the engine makes the window full screen, and Escape or the
// page's exitFullscreen brings it back.

#include <webkit/webkit.h>

#include "shell/gtk/permissions.h"

namespace vanto::shell::gtk {

// `permissions` outlives the view.
void follow_full_screen(WebKitWebView* view, PagePermissions& permissions);

}  // namespace vanto::shell::gtk
