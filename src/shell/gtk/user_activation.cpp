/*
 * Adds the embedded activation script to the top frame of a content manager's pages and registers
 * its message handler.
 */
#include "shell/gtk/user_activation.h"

#include "shell/gtk/link_intent.h"
#include "shell/gtk/page_scripts.h"

#include "embedded/gtk_user_activation_js.h"

namespace vanto::shell::gtk {

std::string_view user_activation_script() {
    return embedded::gtk_user_activation_js_text();
}

void install_user_activation(WebKitUserContentManager* manager) {
    add_user_script(manager, user_activation_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kShellScriptWorld);
    // Same world as the script: a handler can be reached just from the world it is registered in.
    webkit_user_content_manager_register_script_message_handler(manager, kUserActivationHandler, kShellScriptWorld);
}

}  // namespace vanto::shell::gtk
