#include "shell/gtk/user_activation.h"

#include <cstddef>
#include <string>

#include "shell/gtk/link_intent.h"
#include "embedded/gtk_user_activation_js.h"

namespace vanto::shell::gtk {

std::string_view user_activation_script() {
    return embedded::gtk_user_activation_js_text();
}

void install_user_activation(WebKitUserContentManager* manager) {
    const std::string source(user_activation_script());
    WebKitUserScript* script =
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kLinkIntentWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(manager, kUserActivationHandler, kLinkIntentWorld);
}

}  // namespace vanto::shell::gtk
