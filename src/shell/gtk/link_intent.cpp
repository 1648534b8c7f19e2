/*
 * Puts the embedded link script and its message handler into a content manager.
 */
#include "shell/gtk/link_intent.h"

#include "shell/gtk/page_scripts.h"

#include "embedded/gtk_link_intent_js.h"

namespace vanto::shell::gtk {

std::string_view link_intent_script() {
    return embedded::gtk_link_intent_js_text();
}

void install_link_intent(WebKitUserContentManager* manager) {
    // Script and handler must share one world, or the script cannot post.
    add_user_script(manager, link_intent_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kShellScriptWorld);
    webkit_user_content_manager_register_script_message_handler(manager, kLinkIntentHandler, kShellScriptWorld);
}

}  // namespace vanto::shell::gtk
