/*
 * Maps a key or wheel movement with its modifiers to the window's action. Both functions are pure:
 * the system and the build kind come in as arguments, so every combination can be tried on any
 * platform. An answer of `none` leaves the key to others, while `swallow` claims it and does
 * nothing.
 */
#include "shell/rules/keys.h"

namespace vanto::shell {

KeyAction key_action(Key key, Modifiers modifiers, KeySystem system, bool debug_build) {
    // Ctrl with Alt does not count as Ctrl: Windows reports AltGr that way, and AltGr types
    // characters on many layouts.
    const bool control = modifiers.control && !modifiers.alt;
    const bool plain = !modifiers.control && !modifiers.alt && !modifiers.shift;
    switch (key) {
    case Key::f5:
        // Here Ctrl and Alt are tested directly, because `control` is already false when both are
        // held.
        if (modifiers.alt) return KeyAction::none;
        return modifiers.shift || modifiers.control ? KeyAction::hard_reload : KeyAction::reload;
    case Key::r:
        if (!control) return KeyAction::none;
        return modifiers.shift ? KeyAction::hard_reload : KeyAction::reload;
    // On many layouts plus and minus need Shift: it does not change the meaning.
    case Key::plus:
    // On a US layout plus is Shift with the equals key, so Ctrl and that key zoom in with or
    // without Shift.
    case Key::equals:
        return control ? KeyAction::zoom_in : KeyAction::none;
    case Key::minus:
        return control ? KeyAction::zoom_out : KeyAction::none;
    case Key::zero:
        return control ? KeyAction::zoom_reset : KeyAction::none;
    case Key::f:
        return control && !modifiers.shift ? KeyAction::find : KeyAction::none;
    case Key::p:
        return control && !modifiers.shift ? KeyAction::print : KeyAction::none;
    case Key::q:
        return system == KeySystem::linux_desktop && control && !modifiers.shift ? KeyAction::close_window
                                                                                  : KeyAction::none;
    case Key::f4:
        // On Linux Alt+F4 gives `none`, which leaves it to the desktop.
        return system == KeySystem::windows && modifiers.alt && !modifiers.control && !modifiers.shift
                   ? KeyAction::close_window
                   : KeyAction::none;
    case Key::f12:
        if (!plain) return KeyAction::none;
        return debug_build ? KeyAction::inspect : KeyAction::swallow;
    case Key::i:
        if (!control || !modifiers.shift) return KeyAction::none;
        return debug_build ? KeyAction::inspect : KeyAction::swallow;
    case Key::d:
        // The toolkit's interactive debugger: a developer may keep it in a Debug build.
        if (!control || !modifiers.shift) return KeyAction::none;
        // Unlike F12 and Ctrl+Shift+I, a Debug build gets `none` here, not `inspect`, so the key
        // goes on to the toolkit.
        return debug_build ? KeyAction::none : KeyAction::swallow;
    case Key::other:
        return KeyAction::none;
    }
    // Reached only by a value that is none of the enumerators.
    return KeyAction::none;
}

KeyAction wheel_action(double delta_y, Modifiers modifiers) {
    // A purely sideways scroll has a delta_y of 0 and must not zoom. Shift makes no difference.
    if (!modifiers.control || modifiers.alt || delta_y == 0) return KeyAction::none;
    return delta_y < 0 ? KeyAction::zoom_in : KeyAction::zoom_out;
}

}  // namespace vanto::shell
