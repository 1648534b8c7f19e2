#pragma once

// What the window does with a key the page left alone (the page gets every
// key first; one it takes with preventDefault stays the page's). The keys
// are a desktop app's: reload, zoom, find, print and close, and in a Debug
// build the engine's inspector. Each shell names its keys in these terms.

namespace vanto::shell {

// Keypad keys are named as their main-keyboard twins.
enum class Key { other, r, f, p, q, i, d, plus, equals, minus, zero, f4, f5, f12 };

struct Modifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
};

enum class KeySystem { linux_desktop, windows };

enum class KeyAction {
    none,          // not the window's: the toolkit and the system have it
    reload,
    hard_reload,   // past the cache
    zoom_in,
    zoom_out,
    zoom_reset,
    find,
    print,
    close_window,  // as the window's close button does
    inspect,       // Debug builds only
    swallow,       // a toolkit's or engine's inspector key in a release build: nothing happens
};

KeyAction key_action(Key key, Modifiers modifiers, KeySystem system, bool debug_build);

// Ctrl with the mouse wheel or a touchpad scroll: `delta_y` < 0 is away from the user.
KeyAction wheel_action(double delta_y, Modifiers modifiers);

}  // namespace vanto::shell
