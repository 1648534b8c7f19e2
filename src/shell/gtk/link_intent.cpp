/*
 * Wraps the embedded link script as a string view and installs it in a page's content manager,
 * with the message handler it posts through.
 */
#include "shell/gtk/link_intent.h"

#include <cstddef>

namespace vanto::embedded {
extern const unsigned char gtk_link_intent_js[];
extern const std::size_t gtk_link_intent_js_size;
}  // namespace vanto::embedded

namespace vanto::shell::gtk {

std::string_view link_intent_script() {
    return {reinterpret_cast<const char*>(embedded::gtk_link_intent_js), embedded::gtk_link_intent_js_size};
}

void install_link_intent(WebKitUserContentManager* manager) {
    // WebKit takes a NUL-terminated source, which the view does not promise; the copy supplies the
    // terminator.
    const std::string source(link_intent_script());
    WebKitUserScript* script =
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kLinkIntentWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager holds its own reference, so this drops only ours.
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(manager, kLinkIntentHandler, kLinkIntentWorld);
}

}  // namespace vanto::shell::gtk
