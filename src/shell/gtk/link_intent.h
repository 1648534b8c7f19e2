#pragma once

// Which navigation decisions are known to be the top-level document's: a link
// the user follows in that document. The window installs a script of its own
// that names such a link's URL just before the engine asks about it; a
// decision for exactly that URL is then refused or allowed at once, before the
// engine begins the navigation, so the page is left entirely as it was.

#include <webkit/webkit.h>

#include <string_view>

namespace vanto::shell::gtk {

// The message handler the script posts through, in the shell's script world.
inline constexpr const char* kLinkIntentHandler = "vantoLinkIntent";

std::string_view link_intent_script();

// Adds the script and registers its handler on `manager`.
void install_link_intent(WebKitUserContentManager* manager);

}  // namespace vanto::shell::gtk
