/*
 * Translates GDK key values and modifier masks into the shell's own key and modifier types,
 * folding variants of one key together.
 */
#include "shell/gtk/keys.h"

namespace vanto::shell::gtk {

Key key_from_keyval(guint keyval) {
    // Shift or Caps Lock delivers GDK_KEY_R instead of GDK_KEY_r; lowering first lets one case
    // serve both.
    switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_r: return Key::r;
    case GDK_KEY_f: return Key::f;
    case GDK_KEY_p: return Key::p;
    case GDK_KEY_q: return Key::q;
    case GDK_KEY_i: return Key::i;
    case GDK_KEY_d: return Key::d;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add: return Key::plus;
    case GDK_KEY_equal: return Key::equals;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract: return Key::minus;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    // With Num Lock off, the keypad's 0 key arrives as KP_Insert.
    case GDK_KEY_KP_Insert: return Key::zero;
    case GDK_KEY_F4: return Key::f4;
    case GDK_KEY_F5: return Key::f5;
    case GDK_KEY_F12: return Key::f12;
    default: return Key::other;
    }
}

Modifiers modifiers_from(GdkModifierType state) {
    return Modifiers{(state & GDK_CONTROL_MASK) != 0, (state & GDK_SHIFT_MASK) != 0, (state & GDK_ALT_MASK) != 0};
}

}  // namespace vanto::shell::gtk
