#pragma once

// The window icon travels in the executable as a GResource (when the build
// found icons/128x128.png): decoded for the settings record, and offered to
// GTK's icon theme so windows can name it.

#include <optional>

#include "config/window_icon.h"

namespace vanto::shell::gtk {

// Any thread.
std::optional<config::WindowIcon> decode_window_icon();

// User-interface thread, after GTK has started. Whether an icon was installed
// under `icon_name`.
bool install_window_icon(const char* icon_name);

}  // namespace vanto::shell::gtk
