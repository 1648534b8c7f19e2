#include "shell/gtk/link_intent.h"

#include <cstddef>
#include "embedded/gtk_link_intent_js.h"

namespace vanto::shell::gtk {

std::string_view link_intent_script() {
    return embedded::gtk_link_intent_js_text();
}

void install_link_intent(WebKitUserContentManager* manager) {
    const std::string source(link_intent_script());
    WebKitUserScript* script =
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kLinkIntentWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(manager, kLinkIntentHandler, kLinkIntentWorld);
}

}  // namespace vanto::shell::gtk
