#pragma once

// The user's key and button presses in the top-level document, as the window
// learns of them: a script of the shell's own, in its own script world, names
// each one to the window before the page's handlers run. Messages of the web
// process and its dialog requests come in order, so a dialog the page opens for
// that press comes after the note (see dialog_gate.h).

#include <webkit/webkit.h>

#include <string_view>

namespace vanto::shell::gtk {

inline constexpr const char* kUserActivationHandler = "vantoUserActivation";

std::string_view user_activation_script();

// Adds the script and registers its handler on `manager`, in the shell's script world.
void install_user_activation(WebKitUserContentManager* manager);

}  // namespace vanto::shell::gtk
