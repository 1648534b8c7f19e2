/*
 * Pins which action a key press or a wheel turn with its modifiers stands for. Keys are looked up
 * for each desktop system in a release and a debug build, so one table row gives four expected
 * results; the wheel depends on neither.
 */
#include "shell/rules/keys.h"

#include <gtest/gtest.h>

namespace vanto::shell {
namespace {

using enum KeyAction;

// Each constant names just the modifiers held; the rest keep their defaults.
constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.control = true};
constexpr Modifiers kCtrlShift{.control = true, .shift = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kCtrlAlt{.control = true, .alt = true};

// The columns differ in two ways. Closing the window is Ctrl+Q on Linux and Alt+F4 on Windows, and
// the inspector keys depend on the build. swallow and none are separate results: Ctrl+Shift+D is
// swallowed in a release but none in a debug build.
TEST(Keys, EachKeyHasItsActionOnEachSystemAndBuild) {
    struct Case {
        Key key;
        Modifiers modifiers;
        KeyAction linux_release, linux_debug, windows_release, windows_debug;
    };
    // Zooming in takes plus with or without Shift and also equals, because on a US layout plus is
    // Shift with the equals key.
    const Case cases[] = {
        {Key::r, kCtrl, reload, reload, reload, reload},
        {Key::f5, kNone, reload, reload, reload, reload},
        {Key::r, kCtrlShift, hard_reload, hard_reload, hard_reload, hard_reload},
        {Key::f5, kShift, hard_reload, hard_reload, hard_reload, hard_reload},
        {Key::f5, kCtrl, hard_reload, hard_reload, hard_reload, hard_reload},
        {Key::r, kNone, none, none, none, none},
        {Key::r, kCtrlAlt, none, none, none, none},
        {Key::plus, kCtrl, zoom_in, zoom_in, zoom_in, zoom_in},
        {Key::plus, kCtrlShift, zoom_in, zoom_in, zoom_in, zoom_in},
        {Key::equals, kCtrl, zoom_in, zoom_in, zoom_in, zoom_in},
        {Key::minus, kCtrl, zoom_out, zoom_out, zoom_out, zoom_out},
        {Key::zero, kCtrl, zoom_reset, zoom_reset, zoom_reset, zoom_reset},
        {Key::plus, kNone, none, none, none, none},
        {Key::zero, kNone, none, none, none, none},
        {Key::f, kCtrl, find, find, find, find},
        {Key::f, kNone, none, none, none, none},
        {Key::p, kCtrl, print, print, print, print},
        {Key::p, kCtrlShift, none, none, none, none},
        {Key::q, kCtrl, close_window, close_window, none, none},
        {Key::f4, kAlt, none, none, close_window, close_window},
        {Key::f4, kNone, none, none, none, none},
        {Key::i, kCtrlShift, swallow, inspect, swallow, inspect},
        {Key::f12, kNone, swallow, inspect, swallow, inspect},
        {Key::d, kCtrlShift, swallow, none, swallow, none},
        {Key::i, kCtrl, none, none, none, none},
        {Key::other, kCtrl, none, none, none, none},
    };
    for (const Case& c : cases) {
        // Printed on failure to find the row; rows that share a key print the same number.
        const int key = static_cast<int>(c.key);
        // The last argument is true for a debug build.
        EXPECT_EQ(key_action(c.key, c.modifiers, KeySystem::linux_desktop, false), c.linux_release) << key;
        EXPECT_EQ(key_action(c.key, c.modifiers, KeySystem::linux_desktop, true), c.linux_debug) << key;
        EXPECT_EQ(key_action(c.key, c.modifiers, KeySystem::windows, false), c.windows_release) << key;
        EXPECT_EQ(key_action(c.key, c.modifiers, KeySystem::windows, true), c.windows_debug) << key;
    }
}

// The sign of the turn chooses the direction: -1 zooms in, 2.5 zooms out, and 0 does nothing even
// with Ctrl held. Ctrl with Alt does not count as Ctrl.
TEST(Keys, CtrlWheelZooms) {
    EXPECT_EQ(wheel_action(-1, kCtrl), zoom_in);
    EXPECT_EQ(wheel_action(2.5, kCtrl), zoom_out);
    EXPECT_EQ(wheel_action(-1, kNone), none);
    EXPECT_EQ(wheel_action(-1, kCtrlAlt), none);
    EXPECT_EQ(wheel_action(0, kCtrl), none);
}

}  // namespace
}  // namespace vanto::shell
