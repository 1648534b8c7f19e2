#pragma once

// The window's keys and Ctrl+wheel in GDK's terms.

#include <gtk/gtk.h>

#include "shell/contract/developer_tools.h"
#include "shell/rules/keys.h"

namespace vanto::shell::gtk {

Key key_from_keyval(guint keyval);
Modifiers modifiers_from(GdkModifierType state);

}  // namespace vanto::shell::gtk
