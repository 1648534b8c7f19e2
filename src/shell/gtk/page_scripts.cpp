/*
 * Fills a content manager with scripts that run at document start. page_scripts() gives the frame
 * script to all frames and the bridge transport and page script to the top frame only, in the
 * page's own world, since it names no other.
 */
#include "shell/gtk/page_scripts.h"

#include <string>

#include "embedded/bridge_transport_js.h"

namespace vanto::shell::gtk {

void add_user_script(WebKitUserContentManager* manager, std::string_view source,
                     WebKitUserContentInjectedFrames frames, const char* world) {
    // The view need not end in a null byte, which the C call requires.
    const std::string text(source);
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 world, nullptr, nullptr)
              : webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager holds its own reference; this drops ours.
    webkit_user_script_unref(script);
}

GObjectRef<WebKitUserContentManager> page_scripts(std::string_view page_script, std::string_view frame_script) {
    auto manager = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    if (!frame_script.empty()) add_user_script(manager.get(), frame_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    // The bridge transport first: the desktop API script looks it up at each call.
    for (const std::string_view source : {embedded::bridge_transport_js_text(), page_script}) {
        // An empty script is skipped rather than added.
        if (!source.empty()) add_user_script(manager.get(), source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    }
    return manager;
}

}  // namespace vanto::shell::gtk
