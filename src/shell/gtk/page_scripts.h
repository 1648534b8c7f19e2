#pragma once

// The scripts put into a window's pages and frames, in its view's content manager.

#include <webkit/webkit.h>

#include <string_view>

namespace vanto::shell::gtk {

// The script world of the shell's own scripts, which no page can reach.
inline constexpr const char* kShellScriptWorld = "vanto-shell";

// Adds `source` to `manager`, to run as a document starts in `frames`; in
// the script world `world` when one is named, else in the page's own.
void add_user_script(WebKitUserContentManager* manager, std::string_view source,
                     WebKitUserContentInjectedFrames frames, const char* world = nullptr);

}  // namespace vanto::shell::gtk
