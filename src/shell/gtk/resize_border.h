#pragma once

// The edges and corners an undecorated window is resized by: a thin band
// along its border, over the content, that shows the toolkit's resize cursor
// under the pointer and hands a press to the window manager as a resize from
// that side. A maximized window has no band: the content reaches its edges.

#include <gtk/gtk.h>

namespace vanto::shell::gtk {

// Puts `content` inside the band and makes the result the window's child.
void set_child_inside_resize_border(GtkWindow* window, GtkWidget* content);

}  // namespace vanto::shell::gtk
