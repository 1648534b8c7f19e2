#pragma once

// The window's keys and Ctrl+wheel in GDK's terms.

#include <gtk/gtk.h>

#include "shell/keys.h"

namespace vanto::shell::gtk {

Key key_from_keyval(guint keyval);
Modifiers modifiers_from(GdkModifierType state);

// Whether this build keeps the engine's inspector for the service's developers.
constexpr bool kDeveloperTools =
#ifdef VANTO_DEVELOPER_TOOLS
    true;
#else
    false;
#endif

}  // namespace vanto::shell::gtk
