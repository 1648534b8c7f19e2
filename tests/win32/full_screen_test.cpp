// The shell on the stand-in engine (web_view_shell.h): a page's full screen.

#include "web_view_shell.h"

namespace vanto::shell::win32 {
namespace {

// Each case enters and then leaves full screen on one window, so it starts from the rectangle and
// style the case before it had to restore.
TEST_F(WebViewShell, TheServicesFullScreenElementTakesTheWholeMonitorAndAnotherOriginsIsSentBack) {
    std::wstring owner;
    int exits = 0;
    // Plays the page for the shell's scripts: it answers the owner query with whatever owner holds
    // at that moment and counts the scripts that ask to leave full screen. It captures by
    // reference, so the loop changes the answer just by assigning owner.
    engine_.record().script_result = [&](const std::wstring& script) -> std::wstring {
        if (script == kFullScreenOwnerScript) return owner;
        if (script.find(L"exitFullscreen") != std::wstring::npos) ++exits;
        return L"null";
    };
    build();
    const HWND window = handle();
    RECT before{};
    ::GetWindowRect(window, &before);
    const LONG_PTR style_before = ::GetWindowLongPtrW(window, GWL_STYLE);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless cbSize is filled in first.
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    // rcMonitor is the whole display, taskbar included; rcWork would leave the taskbar's strip
    // out.
    const RECT screen = monitor.rcMonitor;
    const auto rect_is = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    const auto window_rect = [&] {
        RECT now{};
        ::GetWindowRect(window, &now);
        return now;
    };
    struct Case {
        std::wstring answer;  // the script's
        bool fills;
    };
    // A script's result arrives as JSON text, so the quotes belong to the answer.
    const Case cases[] = {{L"\"top\"", true}, {L"\"service\"", true}, {L"\"other\"", false}};
    for (const Case& c : cases) {
        owner = c.answer;
        // The count runs on across the cases, so each one compares with its own starting value.
        const int exits_before = exits;
        engine_.set_full_screen(true);
        if (c.fills) {
            EXPECT_TRUE(test::pump_messages_until([&] { return rect_is(window_rect(), screen); }, 5000))
                << test::narrow(c.answer);
            EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0) << test::narrow(c.answer);
            // The web view covers the whole monitor: no resize border is kept free.
            const RECT bounds = engine_.record().bounds;
            EXPECT_EQ(bounds.right - bounds.left, screen.right - screen.left) << test::narrow(c.answer);
            EXPECT_EQ(bounds.bottom - bounds.top, screen.bottom - screen.top) << test::narrow(c.answer);
            EXPECT_EQ(exits, exits_before) << test::narrow(c.answer);
        } else {
            // Once the exit script has run, the window must still have its old rectangle.
            EXPECT_TRUE(test::pump_messages_until([&] { return exits > exits_before; }, 5000))
                << test::narrow(c.answer);
            EXPECT_TRUE(rect_is(window_rect(), before)) << test::narrow(c.answer);
        }
        // Leaving full screen (the engine's Escape) brings the window back as it was.
        engine_.set_full_screen(false);
        EXPECT_TRUE(test::pump_messages_until([&] { return rect_is(window_rect(), before); }, 5000))
            << test::narrow(c.answer);
        // The whole style word is compared, so a lost bit other than WS_THICKFRAME fails too.
        EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE), style_before) << test::narrow(c.answer);
    }
}

}  // namespace
}  // namespace vanto::shell::win32
