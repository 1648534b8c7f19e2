#pragma once

// What the main window keeps between runs: its size, whether it was
// maximized, where it was (on shells that may place their own window), and
// the page zoom. It lives in the shell's state file under the "window." and
// "zoom" names; a missing or unreadable value gives its default.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "shell/rules/logical_size.h"
#include "shell/rules/state_file.h"

namespace vanto::shell {

inline constexpr LogicalSize kDefaultWindowSize{1280, 820};
inline constexpr LogicalSize kMinimumWindowSize{880, 560};

// A resize or a zoom comes as a run of changes; the state is written once the
// run has been quiet this long (and when the window closes).
inline constexpr std::chrono::milliseconds kStateSaveDelay{500};

// A rectangle in the desktop's physical pixels.
struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Monitor {
    ScreenRect work_area;  // the part windows may cover, physical pixels
    double scale = 1.0;    // physical pixels per logical pixel
};

struct WindowState {
    LogicalSize size = kDefaultWindowSize;  // the inner size, logical pixels
    bool maximized = false;
    // The outer window on the desktop, physical pixels; kept by shells that place their own window.
    std::optional<ScreenRect> placement;
    double zoom = 1.0;
};

// The window as a shell sees it after a change.
struct WindowSighting {
    bool minimized = false;
    bool maximized = false;
    // A page's element fills the monitor: the window has left its own size and place for it.
    bool full_screen = false;
    ScreenRect outer;   // the outer window, physical pixels
    LogicalSize inner;  // the inner size, logical pixels
};

// What is kept once the window is seen as `seen`. A minimized window and one in
// full screen keep what they had: each returns to it, and full screen is the
// page's, not the window's (entering it takes the maximized state away and
// resizes the window to the monitor). A maximized window is kept maximized with
// the size and place it returns to; any other is kept as it is.
WindowState window_state_seen(WindowState kept, const WindowSighting& seen);

WindowState window_state_from(const StateEntries& entries);
// Replaces the window's entries in `entries`; all others stay.
void store_window_state(StateEntries& entries, const WindowState& state);

// `size` no smaller than the minimum and, where a screen of `screen` logical
// pixels is known, no larger than it (the minimum wins on a smaller screen).
LogicalSize clamp_window_size(LogicalSize size, std::optional<LogicalSize> screen);

// The stored placement (the outer window, physical pixels) put back only onto
// a monitor that is still there: the one holding the rectangle's centre,
// with the rectangle moved and cut to lie inside its work area. Nothing when
// no present monitor holds the centre; the window then opens where the
// system puts new windows.
std::optional<ScreenRect> placement_on_monitors(const ScreenRect& stored, std::span<const Monitor> monitors);

// A window's rectangle made for a monitor at `scale`.
struct ScaledRect {
    ScreenRect rect;
    double scale = 1.0;
};

// The frame around a window's inner size, physical pixels on each side.
struct FrameInsets {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Where a window that places itself opens again: its stored placement put
// back onto a present monitor (as placement_on_monitors), sized to the kept
// inner size at that monitor's scale plus the frame `frame` gives at that
// scale (none without it), and fitted into that monitor's work area; with
// that monitor's scale. Nothing without a stored placement or a present
// monitor that holds it.
std::optional<ScaledRect> restored_placement(const WindowState& state, std::span<const Monitor> monitors,
                                             const std::function<FrameInsets(double scale)>& frame = {});

}  // namespace vanto::shell
