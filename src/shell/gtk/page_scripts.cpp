#include "shell/gtk/page_scripts.h"

#include <string>

#include "embedded/shell_bridge_page_js.h"

namespace vanto::shell::gtk {

GObjectRef<WebKitUserContentManager> page_scripts(std::string_view page_script, std::string_view frame_script) {
    auto manager = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    if (!frame_script.empty()) {
        const std::string text(frame_script);
        WebKitUserScript* script =
            webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), script);
        webkit_user_script_unref(script);
    }
    // The bridge's own library first: the page bridge script looks it up at each call.
    for (const std::string_view source : {embedded::shell_bridge_page_js_text(), page_script}) {
        if (source.empty()) continue;
        const std::string text(source);
        WebKitUserScript* script =
            webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), script);
        webkit_user_script_unref(script);
    }
    return manager;
}

}  // namespace vanto::shell::gtk
