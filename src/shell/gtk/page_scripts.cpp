#include "shell/gtk/page_scripts.h"

#include <string>

namespace vanto::shell::gtk {

void add_user_script(WebKitUserContentManager* manager, std::string_view source,
                     WebKitUserContentInjectedFrames frames, const char* world) {
    const std::string text(source);
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 world, nullptr, nullptr)
              : webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace vanto::shell::gtk
