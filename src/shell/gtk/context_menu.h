#pragma once

// The window's context menu made from the engine's: the engine's items that
// the window offers are kept (they come in the user's language, with the
// spelling suggestions), the rest are dropped, and the few the engine has no
// item for are added in the toolkit's own wording.

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace vanto::shell::gtk {

using OpenInBrowser = std::function<void(const std::string& url)>;
// Told of the image the user chose to save, before the engine's download of it begins.
using SaveChosen = std::function<void(const std::string& url)>;

// Reshapes `menu` in place; false when nothing is left, so that no menu shows.
bool shape_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                        OpenInBrowser open_in_browser, SaveChosen save_chosen);

}  // namespace vanto::shell::gtk
