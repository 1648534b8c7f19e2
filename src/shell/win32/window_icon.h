#pragma once

// The window's default icon: read from the executable's own icon group into
// plain pixels, and made back into an icon handle for a window.

#include <windows.h>

#include <optional>

#include "config/window_icon.h"
#include "shell/win32/unique_handle.h"
#include "web/result.h"

namespace vanto::shell::win32 {

// The icon group every window of the shell takes its icon from.
inline constexpr int kApplicationIconGroup = 32512;

// The edge of the icon to load for a large-icon system metric: values below 1 mean 32.
int large_icon_edge(int metric) noexcept;

// Loads `group` from `module` at the system's large-icon size and reads its
// pixels. Any failure is dropped: the shell then runs without a window icon.
std::optional<config::WindowIcon> load_window_icon(HMODULE module, int group = kApplicationIconGroup);

// The pixels of `icon` as red, green, blue, alpha, top-down. An icon whose
// colour image has no alpha at all takes its alpha from the mask. An icon
// without a colour image is refused.
Result<config::WindowIcon> read_icon_pixels(HICON icon);

// An icon handle with exactly these pixels, for WM_SETICON.
Result<UniqueIcon> create_icon(const config::WindowIcon& icon);

}  // namespace vanto::shell::win32
