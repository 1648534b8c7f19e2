#pragma once

// The scripts put into every page and frame of a window, in the content
// manager the window's view is built with.

#include <webkit/webkit.h>

#include <string_view>

#include "shell/gtk/glib_handles.h"

namespace vanto::shell::gtk {

// The script world of the shell's own scripts, which no page can reach.
inline constexpr const char* kShellScriptWorld = "vanto-shell";

// Adds `source` to `manager`, to run as a document starts in `frames`; in
// the script world `world` when one is named, else in the page's own.
void add_user_script(WebKitUserContentManager* manager, std::string_view source,
                     WebKitUserContentInjectedFrames frames, const char* world = nullptr);

// `frame_script` goes into every frame; the bridge's own library and
// `page_script` into the top-level document. All run as a document starts.
GObjectRef<WebKitUserContentManager> page_scripts(std::string_view page_script, std::string_view frame_script);

}  // namespace vanto::shell::gtk
