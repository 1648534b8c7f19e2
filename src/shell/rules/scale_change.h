#pragma once

// Where a window goes when the system moves it to a monitor of another scale.
// Windows reports the new scale with a rectangle "scaled for the new DPI"
// (WM_DPICHANGED): the window's rectangle at the old scale, grown or shrunk by
// the ratio of the two. That is right for a window the user drags across, and
// wrong for one the shell has just sized for the monitor it is putting it on:
// taken as suggested, such a window is scaled twice.

#include <cstdint>
#include <optional>

#include "shell/rules/window_state.h"

namespace vanto::shell {

// The rectangle the window takes at its new scale `dpi`: `placed`, a
// rectangle the shell gave it for a monitor whose scale it did not have yet,
// when it was made for that scale; else the system's suggestion.
ScreenRect rect_at_new_scale(const ScreenRect& suggested, std::uint32_t dpi, const std::optional<ScaledRect>& placed);

// The dots per inch of a monitor at `scale` (physical pixels per logical pixel).
std::uint32_t scale_dpi(double scale);

}  // namespace vanto::shell
