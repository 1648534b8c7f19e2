#pragma once

// The window's keys and Ctrl+wheel in GDK's terms.

#include <gtk/gtk.h>

#include "shell/contract/developer_tools.h"
#include "shell/rules/keys.h"

namespace vanto::shell::gtk {

Key key_from_keyval(guint keyval);
Modifiers modifiers_from(GdkModifierType state);

class WindowContent;

// The window's keys, Ctrl+wheel and pinch zoom, taken to `content`.
void follow_window_keys(GtkWindow* window, WindowContent& content);
// Stops taking them there; `content` is going.
void forget_window_keys(GtkWindow* window, WindowContent& content);

}  // namespace vanto::shell::gtk
