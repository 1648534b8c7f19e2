#pragma once

// The clock the shell's rules count their time limits on: one that no change
// of the system's time can move.

#include <glib.h>

#include <chrono>

namespace vanto::shell::gtk {

inline std::chrono::milliseconds monotonic_now() {
    return std::chrono::milliseconds(g_get_monotonic_time() / 1000);
}

}  // namespace vanto::shell::gtk
